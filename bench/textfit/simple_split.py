# The peer of bench_textfit: wraps each line of a file (one paragraph each) with reportlab's
# simpleSplit in a TrueType font file at 10 points into 200 points, and prints the seconds the
# wrapping took and the number of lines made. Reading the file is not timed.
import sys
import time

from reportlab.lib.utils import simpleSplit
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont

font_file, paragraphs_file = sys.argv[1], sys.argv[2]
pdfmetrics.registerFont(TTFont("BenchFont", font_file))
with open(paragraphs_file, encoding="utf-8") as f:
    paragraphs = f.read().split("\n")
start = time.perf_counter()
lines = 0
for paragraph in paragraphs:
    lines += len(simpleSplit(paragraph, "BenchFont", 10, 200))
print(time.perf_counter() - start, lines)
