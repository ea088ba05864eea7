# The sample report drawn by reportlab a number of times in one process, each into its own PDF,
# as one server process runs its queue: the grouped report of bench/scale/grouped_pages.py,
# with its page totals and "page n of m". Arguments: the database file, the folder of the PDFs,
# their number and, when given, a file to which the seconds of the runs' own work (after
# python3's start and the imports) are appended.
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scale"))
from grouped_pages import main, timed  # noqa: E402


def runs(database, folder, count):
    for run in range(1, count + 1):
        main(database, os.path.join(folder, "reportlab%d.pdf" % run))


if __name__ == "__main__":
    timed(lambda: runs(sys.argv[1], sys.argv[2], int(sys.argv[3])), sys.argv[4] if len(sys.argv) > 4 else None)
