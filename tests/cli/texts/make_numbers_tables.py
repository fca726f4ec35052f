import random, sys
r = random.Random(77)
out = ["TIMETABLE  ROUTE 14  (WEEKDAYS)", ""]
stops = ["Market Sq", "Station", "Hospital", "Mill Rd", "Cross Keys", "Depot"]
t0 = 6*60+5
for i in range(18):
    t = t0 + i*35 + r.randint(0,4)
    row = []
    for s in range(len(stops)):
        row.append("%02d.%02d" % ((t//60)%24, t%60)); t += r.randint(3,9)
    out.append("  ".join(row))
out.append("")
out.append("id,timestamp,temp_c,humidity,pressure_hpa")
for i in range(45):
    out.append("%d,1996-07-%02d %02d:%02d,%.1f,%d,%.1f" % (1000+i, 1+i//4, r.randint(0,23), r.choice([0,15,30,45]), r.uniform(8,31), r.randint(30,99), r.uniform(990,1035)))
out.append("")
out.append("PART NO.    QTY   UNIT PRICE    VALUE")
for i in range(30):
    q = r.randint(1,500); p = r.uniform(0.05, 250)
    out.append("%-10s %5d %12.2f %10.2f" % ("%02d-%04d" % (r.randint(10,99), r.randint(0,9999)), q, p, q*p))
out.append("")
for i in range(25):
    out.append("%d %d %d %d %d %d" % tuple(r.randint(1,49) for _ in range(6)))
out.append("")
for i in range(20):
    out.append("+44 %d %03d %04d" % (r.randint(1000,1999), r.randint(100,999), r.randint(0,9999)))
sys.stdout.write("\n".join(out)+"\n")
