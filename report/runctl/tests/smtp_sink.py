#!/usr/bin/env python3
"""A local SMTP server for the mail tests: it keeps each message it accepts as FOLDER/msgN.eml
with its envelope recipients in FOLDER/rcptN.txt, refuses recipients whose address begins
with "refused", writes its port to FOLDER/port.txt once it listens, and stops when the file
FOLDER/stop appears (or after ten minutes)."""
import os
import socket
import sys
import time

from aiosmtpd.controller import Controller


class Handler:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.startswith("refused"):
            return "550 5.1.1 no such user"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        with open(os.path.join(self.folder, "msg%d.eml" % self.count), "wb") as out:
            out.write(envelope.original_content or envelope.content)
        with open(os.path.join(self.folder, "rcpt%d.txt" % self.count), "w") as out:
            out.write(",".join(envelope.rcpt_tos))
        return "250 Message accepted"


def main():
    folder = sys.argv[1]
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    controller = Controller(Handler(folder), hostname="127.0.0.1", port=port)
    controller.start()
    with open(os.path.join(folder, "port.tmp"), "w") as out:
        out.write(str(port))
    os.rename(os.path.join(folder, "port.tmp"), os.path.join(folder, "port.txt"))
    for _ in range(6000):
        if os.path.exists(os.path.join(folder, "stop")):
            break
        time.sleep(0.1)
    controller.stop()


main()
