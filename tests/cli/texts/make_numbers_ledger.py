import random, sys
r = random.Random(int(sys.argv[1]))
def comma(x):
    return ("%.2f" % x).replace(".", ",")
out = ["CASH BOOK  ST. OSWALD'S PARISH HALL  1994/95", ""]
out.append("No   Day    Paid to / received from      In       Out")
cash = 212.17
payees = ["Coal merchant", "Hall hire", "Jumble sale", "Organist", "Window cleaner",
          "Collection", "Electricity", "Choir outing", "Raffle", "Roof fund"]
for i in range(22):
    amount = round(r.uniform(1, 350), 2)
    if r.random() < 0.45:
        cash += amount
        out.append("%3d  %02d/%02d  %-26s %8.2f" % (i + 1, r.randint(1, 28), r.randint(1, 12), r.choice(payees), amount))
    else:
        cash -= amount
        out.append("%3d  %02d/%02d  %-26s %8s %8.2f" % (i + 1, r.randint(1, 28), r.randint(1, 12), r.choice(payees), "", amount))
out.append("Balance carried forward %29.2f" % cash)
out.append("")
out.append("Buchungstag;Wertstellung;Betrag EUR;Saldo")
saldo = 4810.55
for i in range(18):
    betrag = round(r.uniform(-600, 450), 2)
    saldo += betrag
    day = r.randint(1, 28)
    out.append("%02d.03.1996;%02d.03.1996;%s;%s" % (day, day, comma(betrag), comma(saldo)))
out.append("")
out.append("invoice  item  qty    net     vat   gross")
for i in range(16):
    qty = r.randint(1, 40)
    net = round(qty * r.uniform(0.4, 60), 2)
    vat = round(net * 0.175, 2)
    out.append("%06d  %4d  %3d %7.2f %7.2f %7.2f" % (r.randint(0, 999999), r.randint(1, 9999), qty, net, vat, net + vat))
sys.stdout.write("\n".join(out) + "\n")
