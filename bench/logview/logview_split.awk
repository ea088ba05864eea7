# The benchmark's peer: splits an installation log into its summary, brief and detailed views
# (the files named by S, B and D) line by line, by the log's markers: "$s$" at a line's start
# puts the line's brief text, less its leading blanks, into the summary; "$<<b" and "$<<d" open
# a text for the brief or the detailed view only, ">>$" closes it; lines longer than 510
# characters are broken into lines of 510.
BEGIN { LIMIT = 510; state = "" }
function flush(acc, file, ending,   n, i) {
    n = length(acc)
    for (i = 1; i <= n - LIMIT; i += LIMIT)
        printf "%s\n", substr(acc, i, LIMIT) > file
    printf "%s%s", substr(acc, i), ending > file
}
function add(text, tob, tod,   kept) {
    if (text == "")
        return
    if (tob) {
        bacc = bacc text
        if (summary) {
            kept = text
            if (leading) { sub(/^[ \t]+/, "", kept); if (kept != "") leading = 0 }
            sacc = sacc kept
        }
    }
    if (tod)
        dacc = dacc text
}
{
    line = $0
    if (substr(line, 1, 3) == "$s$") { summary = 1; leading = 1; line = substr(line, 4) }
    while (line != "") {
        if (state == "") {
            p = index(line, "$<<")
            if (!p) { add(line, 1, 1); break }
            kind = substr(line, p + 3, 1)
            if (kind != "b" && kind != "d") { add(substr(line, 1, p + 3), 1, 1); line = substr(line, p + 4); continue }
            add(substr(line, 1, p - 1), 1, 1)
            state = kind
            line = substr(line, p + 4)
        } else {
            p = index(line, ">>$")
            if (!p) { add(line, state == "b", state == "d"); break }
            add(substr(line, 1, p - 1), state == "b", state == "d")
            state = ""
            line = substr(line, p + 3)
        }
    }
    # The line's end goes where the text around it goes.
    tob = state != "d"; tod = state != "b"
    if (summary && tob) { flush(sacc, S, "\n"); sacc = "" }
    if (tob) { flush(bacc, B, "\n"); bacc = "" }
    if (tod) { flush(dacc, D, "\n"); dacc = "" }
    summary = 0
}
END {
    if (sacc != "") flush(sacc, S, "")
    if (bacc != "") flush(bacc, B, "")
    if (dacc != "") flush(dacc, D, "")
    printf "" > S; printf "" > B; printf "" > D
}
