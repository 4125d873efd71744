#!/usr/bin/env python3
"""Writes a small archive of everyday documents, as a formatter printed them:
a letter, a memo with a price table, a program listing, a justified report
over three pages, a German letter in code page 273 and a Spanish one in
code page 284 (both naming their code page), into a folder.

    make_examples.py FOLDER

They are what the conversions are judged on: every line of every
paragraph ends with a line end, as the formatter broke it, and every page
end falls where the page was full, in the middle of a paragraph.
"""

import subprocess
import sys
from pathlib import Path

LINE_END, CR, PAGE_END, TAB = b"\x15", b"\x0D", b"\x3A", b"\x05"
SYLLABLE, HYPHEN = b"\xCA", b"\x60"
BOLD_ON, BOLD_OFF = b"\x2B\xD1\x02\x8A", b"\x2B\xD1\x02\x8E"
UNDER_ON, UNDER_OFF = b"\x2B\xD4\x04\x0A\x00\x00", b"\x2B\xD4\x02\x0E"
JUSTIFY_ON, JUSTIFY_OFF = b"\x2B\xD2\x04\x0D\x01\x64", b"\x2B\xD2\x04\x0D\x00\x64"

LEFT, DECIMAL_POINT, DECIMAL_COMMA, CENTRE, RIGHT = 0, 1, 2, 3, 4


def encode(s, codepage):
    """EBCDIC text in the code page; '-' is the hyphen control (0x60)."""
    out = bytearray()
    for piece in s.split("-"):
        data = (piece.encode("cp037") if codepage == 37 else
                piece.encode("cp273") if codepage == 273 else
                subprocess.run(["iconv", "-f", "utf-8", "-t", f"IBM{codepage}"],
                               input=piece.encode(), capture_output=True, check=True).stdout)
        for byte in data:
            if byte < 0x40 or byte in (0x41, 0x60, 0xCA):
                raise ValueError(f"{piece!r}: byte 0x{byte:02X} is not plain text")
        out += data + HYPHEN
    return bytes(out[:-1])


def codepage_of(number):
    """The sequence that names the document's code page."""
    return bytes([0x2B, 0xD1, 0x06, 0x01, 0x02, 0xB9, number >> 8, number & 0xFF])


def stops(*entries):
    """A tab-stop definition: (type, column counted from 1) pairs."""
    body = b"".join(bytes([kind, column >> 8, column & 0xFF]) for kind, column in entries)
    return bytes([0x2B, 0xD2, 3 + len(body), 0x01, 0x00]) + body


def lines(codepage, *printed):
    """One paragraph: its printed lines, each ended by a line end."""
    return b"".join(encode(line, codepage) + LINE_END for line in printed) + CR


def letter():
    t = lambda s: encode(s, 37)
    return (lines(37, "Ms Jane Smith", "Acme Supplies Ltd", "12 Harbour Road",
                  "Portsmouth PO1 3AB")
            + CR
            + t("14 March 1989") + CR + CR
            + t("Dear Ms Smith,") + CR + CR
            + lines(37,
                    "Thank you for your letter of 2 March about the order-entry system.",
                    "We have looked at the figures you sent and agree that the second",
                    "option is the better one for both of us. Our engineers will visit",
                    "you in April to install it.")
            + CR
            + lines(37,
                    "Please call me if anything in the enclosed terms is unclear; I am",
                    "in the office every morning.")
            + CR
            + t("Yours sincerely,") + CR + CR + CR
            + t("John Doe") + CR)


def memo():
    t = lambda s: encode(s, 37)
    return (BOLD_ON + t("MEMORANDUM") + BOLD_OFF + CR + CR
            + stops((LEFT, 9)) + t("To:") + TAB + t("All branch managers") + CR
            + t("From:") + TAB + t("Purchasing") + CR
            + t("Date:") + TAB + t("3 May 1990") + CR + CR
            + lines(37,
                    "The prices below apply from 1 June. Orders placed before then",
                    "are charged at the old prices.")
            + CR
            + stops((LEFT, 4), (RIGHT, 40), (DECIMAL_POINT, 52))
            + UNDER_ON + t("Item") + UNDER_OFF + TAB + UNDER_ON + t("Quantity") + UNDER_OFF
            + TAB + UNDER_ON + t("Price") + UNDER_OFF + CR
            + t("Paper, A4, white") + TAB + t("500") + TAB + t("4.95") + CR
            + t("Toner cartridge") + TAB + t("1") + TAB + t("62.50") + CR
            + t("Ribbon, nylon") + TAB + t("12") + TAB + t("108.00") + CR
            + CR + t("Total") + TAB + TAB + t("175.45") + CR)


def listing():
    return (lines(37,
                  "       IDENTIFICATION DIVISION.",
                  "       PROGRAM-ID. NETPAY.",
                  "       PROCEDURE DIVISION.",
                  "           COMPUTE WS-NET = WS-GROSS - WS-TAX.",
                  "           IF WS-NET < 0",
                  "               MOVE 0 TO WS-NET",
                  "           END-IF.",
                  "           DISPLAY 'NET PAY: ' WS-NET.",
                  "           STOP RUN."))


def report():
    t = lambda s: encode(s, 37)
    prose = [
        "The committee met four times during the year and reviewed every",
        "branch that asked for new equipment. In each case the request was",
        "weighed against the savings it promised and the staff it would need,",
        "and the figures were checked by the finance department before any",
        "decision was made.",
    ]
    page1 = (JUSTIFY_ON + BOLD_ON + t("Annual Report of the Equipment Committee") + BOLD_OFF + CR
             + CR + lines(37, *prose) + CR)
    crossing = (t("Two branches were visited twice, because their first requests")
                + LINE_END + t("left out the cost of training; the second visits found the")
                + LINE_END + t("training already arranged and the requests were approved. The docu")
                + SYLLABLE + PAGE_END
                + t("ments of both visits are kept with the minutes.") + CR)
    page2 = (CR + lines(37, *prose[1:]) + CR
             + t("The committee thanks the branches for their patience while")
             + LINE_END + t("the figures were gathered, and the finance department for its")
             + PAGE_END + t("careful work on them.") + CR)
    page3 = CR + lines(37, *prose[:3]) + JUSTIFY_OFF + CR
    return page1 + crossing + page2 + page3


def brief():
    t = lambda s: encode(s, 273)
    return (codepage_of(273)
            + lines(273, "Herrn Jürgen Müller", "Großhandel Müller & Söhne",
                    "Königstraße 7", "80331 München")
            + CR + t("Sehr geehrter Herr Müller,") + CR + CR
            + lines(273,
                    "für Ihre Bestellung vom 4. Mai danken wir Ihnen. Die Lieferung",
                    "erfolgt über unser Lager in Nürnberg; die Beträge finden Sie unten.")
            + CR
            + stops((LEFT, 4), (DECIMAL_COMMA, 40))
            + t("Drucker") + TAB + t("1.234,50") + CR
            + t("Papier") + TAB + t("12,00") + CR
            + t("Wartung für drei Jahre") + TAB + t("123.456,78") + CR
            + CR + t("Mit freundlichen Grüßen") + CR)


def carta():
    t = lambda s: encode(s, 284)
    return (codepage_of(284)
            + t("Señora Doña María Núñez") + CR + CR
            + lines(284,
                    "Le agradecemos su pedido del día 4 de mayo. El envío saldrá de",
                    "nuestro almacén de Logroño y llegará a su oficina en La Coruña",
                    "antes del próximo jueves.")
            + CR + t("Atentamente,") + CR + CR + t("José Ibáñez") + CR)


DOCUMENTS = {"letter": letter, "memo": memo, "listing": listing, "report": report,
             "brief": brief, "carta": carta}


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
        return 2
    folder = Path(argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    for name, make in DOCUMENTS.items():
        (folder / f"{name}.fft").write_bytes(make())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
