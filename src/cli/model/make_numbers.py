import random, sys
def numbers(seed):
    r = random.Random(seed)
    out = []
    out.append("date,account,description,debit,credit,balance")
    bal = 1520.40
    names = ["rent","wages","stationery","postage","telephone","fuel","repairs","sales","interest","insurance"]
    for i in range(40):
        d = "1995-%02d-%02d" % (r.randint(1,12), r.randint(1,28))
        amt = round(r.uniform(3, 900), 2)
        if r.random() < 0.5:
            bal -= amt; out.append("%s,%d,%s,%.2f,,%.2f" % (d, r.randint(100,499), r.choice(names), amt, bal))
        else:
            bal += amt; out.append("%s,%d,%s,,%.2f,%.2f" % (d, r.randint(100,499), r.choice(names), amt, bal))
    out.append("")
    out.append("STATION   YEAR   JAN    FEB    MAR    APR    MAY    JUN    TOTAL")
    for i in range(20):
        vals = [round(r.uniform(0, 140), 1) for _ in range(6)]
        out.append("%-9s %4d " % (r.choice(["NORTHAM","ELMFORD","BRAY","KESTON","DALE"]), 1970+i) + " ".join("%6.1f" % v for v in vals) + " %7.1f" % sum(vals))
    out.append("")
    for i in range(30):
        out.append("%s %s\t(0%d) %03d %04d" % (r.choice(["ADAMS","BAKER","CLARK","DAVIS","EVANS","FOX","GRAY","HILL"]), r.choice("ABCDEFGHJKLMNPRSTW"), r.randint(1,9)*100+r.randint(10,99), r.randint(100,999), r.randint(0,9999)))
    out.append("")
    for i in range(25):
        out.append(";".join(str(r.randint(0, 10**r.randint(1,5))) for _ in range(r.randint(4,9))))
    out.append("")
    for i in range(20):
        out.append("%5d %10.3f %10.3f %8.2f" % (i+1, r.uniform(-90,90), r.uniform(-180,180), r.uniform(0,3000)))
    return "\n".join(out) + "\n"
sys.stdout.write(numbers(int(sys.argv[1])))
