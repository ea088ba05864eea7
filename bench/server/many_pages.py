# The sample report's one page drawn by reportlab a number of times in one process, each into
# its own PDF, as one server process runs its queue. Arguments: the database file, the folder
# of the PDFs and their number.
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "runs"))
from one_page import main  # noqa: E402

if __name__ == "__main__":
    for run in range(1, int(sys.argv[3]) + 1):
        main(sys.argv[1], os.path.join(sys.argv[2], "reportlab%d.pdf" % run))
