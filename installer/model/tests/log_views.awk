# Splits an installation log into its summary, brief and detailed views (the files named by
# S, B and D), written apart from the library from the rules of the log's markers.
BEGIN { RS = "^$"; LIMIT = 510 }
function emit(which, c) {
    if (c == "\n") {
        col[which] = 0
    } else {
        if (col[which] == LIMIT) { out[which] = out[which] "\n"; col[which] = 0 }
        col[which]++
    }
    out[which] = out[which] c
}
function put(c, tob, tod) {
    if (summary && tob && !(leading && (c == " " || c == "\t"))) { leading = 0; emit("s", c) }
    if (tob) emit("b", c)
    if (tod) emit("d", c)
    if (c == "\n") { start = 1; summary = 0 }
}
{
    text = $0; n = length(text); i = 1; start = 1; state = "plain"
    while (i <= n) {
        if (start) {
            start = 0
            if (substr(text, i, 3) == "$s$") { summary = 1; leading = 1; i += 3; continue }
        }
        c = substr(text, i, 1)
        if (state == "plain") {
            marker = substr(text, i + 1, 3)
            if (c == "$" && (marker == "<<b" || marker == "<<d")) { state = substr(marker, 3, 1); i += 4; continue }
            k = (c == "$") ? 4 : 1
            for (j = 0; j < k && i + j <= n; j++) put(substr(text, i + j, 1), 1, 1)
            i += k
            continue
        }
        if (c == ">" && substr(text, i + 1, 2) == ">$") { state = "plain"; i += 3; continue }
        k = (c == ">") ? 3 : 1
        for (j = 0; j < k && i + j <= n; j++) put(substr(text, i + j, 1), state == "b", state == "d")
        i += k
    }
}
END { printf "%s", out["s"] > S; printf "%s", out["b"] > B; printf "%s", out["d"] > D }
