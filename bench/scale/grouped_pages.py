# The sample report drawn by reportlab over a scaled copy of the demo database: the same
# query, each employee's row under its department and job, the job and department totals,
# the report's total, and on every page the title, the column headings, the page's total and
# "page n of m" (the page count a form drawn once the last page is known), saved as a PDF.
# Arguments: the database file, the PDF to write and, when given, a file to which the seconds
# of the report's own work (after python3's start and the imports) are appended, a line a run.
import sqlite3
import sys
import time

from reportlab.lib.pagesizes import letter
from reportlab.pdfgen import canvas

TOP = 792 - 72
BOTTOM = 72
LINE = 12
AMOUNTS = 72 + 7 * 38


def money(value):
    return "{:,.2f}".format(value) if value is not None else ""


class Pages:
    def __init__(self, output):
        self.pdf = canvas.Canvas(output, pagesize=letter, pageCompression=0)
        self.number = 0
        self.page_total = 0.0
        self.start()

    def start(self):
        self.number += 1
        self.pdf.setFont("Courier", 10)
        self.pdf.drawString(72, 792 - 36, "Employee pay by department and job")
        self.pdf.drawString(72 + 28, 792 - 60, "Employee              Salary             Bonus            Pay")
        self.y = TOP

    def finish(self):
        self.pdf.drawString(AMOUNTS - 80, 36, "page total")
        self.pdf.drawRightString(AMOUNTS + 70, 36, money(self.page_total))
        self.pdf.drawString(72 * 6, 36, "page %4d of" % self.number)
        self.pdf.doForm("pages")
        self.pdf.showPage()
        self.page_total = 0.0

    def line(self, x, text, right=None):
        if self.y < BOTTOM:
            self.finish()
            self.start()
        self.pdf.drawString(x, self.y, text)
        if right is not None:
            self.pdf.drawRightString(AMOUNTS + 70, self.y, right)
        self.y -= LINE

    def close(self):
        self.finish()
        self.pdf.beginForm("pages")
        self.pdf.setFont("Courier", 10)
        self.pdf.drawString(72 * 6 + 80, 36, "%4d" % self.number)
        self.pdf.endForm()
        self.pdf.save()


def main(database, output):
    db = sqlite3.connect(database)
    pages = Pages(output)
    total = 0.0
    for dept_id, name in db.execute("select dept_id, name from dept order by dept_id").fetchall():
        dept_total = None
        job, job_total = None, 0.0
        rows = db.execute("select job, name, salary, bonus from emp where dept_id = ? order by job, emp_id", (dept_id,))
        for row_job, emp, salary, bonus in rows:
            if dept_total is None:
                pages.line(72, name)
            if row_job != job:
                if job is not None:
                    pages.line(AMOUNTS - 80, "job total", money(job_total))
                job, job_total = row_job, 0.0
                pages.line(72 + 14, job)
            pay = salary + (bonus or 0)
            job_total += pay
            dept_total = (dept_total or 0) + pay
            pages.page_total += pay
            pages.line(72 + 28, "%-20s%10s %10s" % (emp, money(salary), money(bonus)), money(pay))
        if job is not None:
            pages.line(AMOUNTS - 80, "job total", money(job_total))
            pages.line(AMOUNTS - 120, "department total", money(dept_total))
        total += dept_total or 0
    pages.line(AMOUNTS - 80, "report total", money(total))
    pages.close()


def timed(work, seconds_file):
    """Runs work(), appending the seconds it took to seconds_file when one is named."""
    start = time.perf_counter()
    work()
    if seconds_file:
        with open(seconds_file, "a") as f:
            f.write("%.6f\n" % (time.perf_counter() - start))


if __name__ == "__main__":
    timed(lambda: main(sys.argv[1], sys.argv[2]), sys.argv[3] if len(sys.argv) > 3 else None)
