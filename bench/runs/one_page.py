# The sample report's one page drawn by reportlab in its own process: the same query over the
# demo database, each employee's row, the job and department totals, the report's total and
# "page 1 of 1", saved as a PDF. Arguments: the database file and the PDF to write.
import sqlite3
import sys

from reportlab.lib.pagesizes import letter
from reportlab.pdfgen import canvas


def money(value):
    return "{:,.2f}".format(value) if value is not None else ""


def main(database, output):
    db = sqlite3.connect(database)
    pdf = canvas.Canvas(output, pagesize=letter)
    pdf.setFont("Courier", 10)
    y = [792 - 72]

    def line(x, text):
        pdf.drawString(x, y[0], text)

    def down():
        y[0] -= 12

    total = 0.0
    for dept_id, name in db.execute("select dept_id, name from dept order by dept_id"):
        line(72, name)
        down()
        dept_total = None
        rows = db.execute("select job, name, salary, bonus from emp where dept_id = ? order by job", (dept_id,))
        job, job_total = None, 0.0
        for row_job, emp, salary, bonus in rows:
            if row_job != job:
                if job is not None:
                    line(72 + 7 * 38, money(job_total))
                    down()
                job, job_total = row_job, 0.0
                down()
                line(72 + 14, job)
                down()
            pay = salary + (bonus or 0)
            job_total += pay
            dept_total = (dept_total or 0) + pay
            line(72 + 28, "%-10s%10s %10s %10s" % (emp, money(salary), money(bonus), money(pay)))
            down()
        if job is not None:
            line(72 + 7 * 38, money(job_total))
            down()
        line(72 + 7 * 38, money(dept_total))
        down()
        total += dept_total or 0
    line(72 + 7 * 38, money(total))
    pdf.drawString(72 * 6, 36, "page 1 of 1")
    pdf.showPage()
    pdf.save()


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
