# The benchmark's report drawn by reportlab's canvas: the same pages, columns, texts and
# rules as the PDF writer's run. Prints the seconds the drawing and saving took.
import sys
import time

from reportlab.pdfgen import canvas

path, pages, columns, lines = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
start = time.perf_counter()
c = canvas.Canvas(path, pagesize=(612, 792), pageCompression=0)
for p in range(pages):
    for col in range(columns):
        x = 36 + col * 186
        c.setFont("Times-Bold", 10)
        c.drawString(x, 750, "Column %d of page %d" % (col + 1, p + 1))
        c.setFont("Helvetica", 8)
        for line in range(lines):
            y = 736 - line * 12
            c.drawString(x, y, "Item %05d  (%d.%02d)" % (p * 1000 + col * 100 + line, line * 37, line))
            if line % 5 == 4:
                c.rect(x, y - 3, 170, 0.5, stroke=0, fill=1)
    c.showPage()
c.save()
print(time.perf_counter() - start)
