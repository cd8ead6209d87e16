"""How the values of one n spread over their number of digits, from counts alone.

    /usr/bin/python3 digits.py [n] [picture.png]     (default: n = 1000, digits-n.png)

The count of values with D digits is temp.count(n, max=10**D - 1) less that of
D - 1 digits: exact, and for n = 1000 a few seconds in all, where printing the
1,275,891,893 values themselves would take 1.4 TB.  It prints the table
(digits, values) and draws it with matplotlib (python3-matplotlib).
"""

import sys

import matplotlib

matplotlib.use("Agg")  # to a file: no display needed
import matplotlib.pyplot as plt
import temp


def digits_of(v):
    """The number of decimal digits of v > 0, without str() (limited in Python 3.11)."""
    d = max(1, int((v.bit_length() - 1) * 0.30102999566398120))
    while 10**d <= v:
        d += 1
    return d


def by_digits(n):
    """(D, the number of values of n with D digits) for D = 1 to the digits of the largest."""
    total = temp.count(n)
    if total == 0:
        return []
    largest = temp.nth(n, total)
    table, below = [], 0
    for d in range(1, digits_of(max(largest, 1)) + 1):
        up_to = temp.count(n, max=10**d - 1)
        table.append((d, up_to - below))
        below = up_to
    return table


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 1000
    picture = sys.argv[2] if len(sys.argv) > 2 else f"digits-{n}.png"
    table = by_digits(n)
    print("digits\tvalues")
    for d, c in table:
        print(f"{d}\t{c}")
    fig, ax = plt.subplots(figsize=(8, 4.5))
    ax.bar([d for d, _ in table], [c for _, c in table], width=1.0, color="tab:blue")
    ax.set_yscale("log")
    ax.set_xlabel("digits of the value")
    ax.set_ylabel("values with that many digits")
    ax.set_title(f"temp: the {sum(c for _, c in table):,} values of n = {n} by their digits")
    fig.tight_layout()
    fig.savefig(picture, dpi=100)


if __name__ == "__main__":
    main()
