#!/usr/bin/env python3
"""Prints the attachments of a mail message, one per line as NAME SIZE, and writes the
first one's bytes to OUT: python3 attachment.py MESSAGE OUT."""
import email
import sys

with open(sys.argv[1], "rb") as source:
    message = email.message_from_binary_file(source)
first = True
for part in message.walk():
    if part.get_content_disposition() == "attachment":
        data = part.get_payload(decode=True)
        print(part.get_filename(), len(data))
        if first:
            with open(sys.argv[2], "wb") as out:
                out.write(data)
            first = False
