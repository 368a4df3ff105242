#!/usr/bin/python3
"""Regenerates the PDF fixtures of the PdfSift tests with independent tools.

Needs Debian's python3-pikepdf, qpdf and ghostscript. Run from anywhere:
    pdfsift/tests/make_fixtures.py
Writes into pdfsift/tests/data/ and pdfsift/tests/fuzz_corpus/; every PDF
written is checked with `qpdf --check` before the script ends.

Fixtures:
- report.pdf: a two-page ECG report as the report generator lays it out:
  page text lines "BT x y Td (...)Tj ET" at the fixed positions (GBK text),
  13 traces drawn as "x y m" / "x y l" lines closed by "S", an image; page 2
  has its content in an array of two streams. Made with pikepdf.
- report_traces.txt: the points the first twelve traces must give, one
  trace per line as "y,x y,x ...".
- report_qdf.pdf: report.pdf through `qpdf --qdf --object-streams=disable
  --stream-data=preserve --normalize-content=n` (indirect stream lengths,
  comments, classic cross-reference table, streams still compressed).
- gs_report.pdf: a small page of text and lines written by ghostscript.
- handmade.pdf: exact bytes for the reader's edge cases: objects in the
  file in the order 1, 3, 2; object 3 holds only the value 42; object 5 is
  a stream "ABC" framed by LF/CR LF; the trailer holds a nested dictionary
  and a string with ">>" in it.
"""

import math
import os
import shutil
import subprocess
import sys
import tempfile
import zlib

import pikepdf
from pikepdf import Array, Dictionary, Name

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "data")
CORPUS = os.path.join(HERE, "fuzz_corpus")

# Content units are 1/100 mm; this matrix turns them into points.
UNIT_MATRIX = b"0.0283465 0 0 0.0283465 0 0 cm\n"
LABEL_GBK = "编号：".encode("gbk")


def fixed_field_lines(number):
    """The text lines at the fixed positions that the report editor knows.
    F1 is Helvetica; F2, a GBK font, writes the numbered label."""
    return [
        b"BT 450 20030 Td (PATIENT NAME)Tj ET",
        b"BT 16000 20030 Td (ID 123)Tj ET",
        b"/F2 300 Tf",
        b"BT 7750 20030 Td (" + LABEL_GBK + number + b")Tj ET",
        b"/F1 300 Tf",
        b"BT 11950 15870 Td (Ward 3)Tj ET",
        b"BT 19350 15870 Td (Bed \\(7\\))Tj ET",
        b"BT 20000 20030 Td (KEEP ME)Tj ET",
    ]


def trace_points(k):
    """Trace k: y (time) rising in steps of 200, x (amplitude) a sine wave.
    Trace 2 writes its numbers with decimals, which are cut, not rounded."""
    base = 1000 + k * 1400
    points = []
    for n in range(31):
        y = 2000 + n * 200
        x = base + round(300 * math.sin(n / 3.0 + k))
        points.append((x, y))
    return points


def trace_lines(k):
    lines = []
    for n, (x, y) in enumerate(trace_points(k)):
        op = b"m" if n == 0 else b"l"
        if k == 2:
            lines.append(b"%d.7 %d.9 %s" % (x, y, op))
        else:
            lines.append(b"%d %d %s" % (x, y, op))
    return lines


def page_one_content():
    lines = [UNIT_MATRIX.rstrip(b"\n"), b"/F1 300 Tf", b"1 w"]
    lines += fixed_field_lines(b"0001")
    lines.append(b"q 2000 0 0 2000 18000 2000 cm /Im1 Do Q")
    for k in range(13):
        base = 1000 + k * 1400
        lines.append(b"BT %d 1500 Td (L%d)Tj ET" % (base, k + 1))
        lines += trace_lines(k)
        lines.append(b"S")
    lines.append(b"BT 1000 16000 Td (END OF TRACES)Tj ET")
    return b"\n".join(lines) + b"\n"


def flate_stream(pdf, data):
    stream = pikepdf.Stream(pdf, zlib.compress(data))
    stream.Filter = Name.FlateDecode
    return stream


def make_report(path):
    pdf = pikepdf.new()
    helvetica = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1,
                                             BaseFont=Name.Helvetica, Encoding=Name.WinAnsiEncoding))
    song = pdf.make_indirect(Dictionary(
        Type=Name.Font, Subtype=Name.Type0, BaseFont=Name("/STSong-Light"),
        Encoding=Name("/GBK-EUC-H"),
        DescendantFonts=Array([pdf.make_indirect(Dictionary(
            Type=Name.Font, Subtype=Name.CIDFontType0, BaseFont=Name("/STSong-Light"),
            CIDSystemInfo=Dictionary(Registry=pikepdf.String("Adobe"),
                                     Ordering=pikepdf.String("GB1"), Supplement=2),
            FontDescriptor=pdf.make_indirect(Dictionary(
                Type=Name.FontDescriptor, FontName=Name("/STSong-Light"), Flags=6,
                FontBBox=Array([-25, -254, 1000, 880]), ItalicAngle=0, Ascent=880,
                Descent=-120, CapHeight=880, StemV=93)),
            DW=1000))])))
    # An 8 x 8 RGB image, Flate-compressed; it must pass through untouched.
    pixels = bytes((x * 32, y * 32, (x ^ y) * 32) [c] for y in range(8) for x in range(8) for c in range(3))
    image = flate_stream(pdf, pixels)
    image.Type = Name.XObject
    image.Subtype = Name.Image
    image.Width = 8
    image.Height = 8
    image.ColorSpace = Name.DeviceRGB
    image.BitsPerComponent = 8
    resources = Dictionary(Font=Dictionary(F1=helvetica, F2=song), XObject=Dictionary(Im1=image))

    page1 = pikepdf.Page(Dictionary(Type=Name.Page, MediaBox=Array([0, 0, 595, 842]),
                                    Resources=resources))
    page1.obj.Contents = pdf.make_indirect(flate_stream(pdf, page_one_content()))
    pdf.pages.append(page1)

    page2_a = UNIT_MATRIX + b"/F1 300 Tf\n"
    page2_b = b"\n".join([
        b"/F2 300 Tf",
        b"BT 7750 20030 Td (" + LABEL_GBK + b"0002)Tj ET",
        b"/F1 300 Tf",
        b"BT 450 20030 Td (SECOND PAGE NAME)Tj ET",
        b"BT 1000 10000 Td (PAGE TWO BODY)Tj ET",
    ]) + b"\n"
    page2 = pikepdf.Page(Dictionary(Type=Name.Page, MediaBox=Array([0, 0, 595, 842]),
                                    Resources=resources))
    page2.obj.Contents = Array([pdf.make_indirect(flate_stream(pdf, page2_a)),
                                pdf.make_indirect(flate_stream(pdf, page2_b))])
    pdf.pages.append(page2)
    pdf.save(path, static_id=True, object_stream_mode=pikepdf.ObjectStreamMode.disable,
             compress_streams=True)


def write_expected_traces(path):
    with open(path, "w") as out:
        for k in range(12):
            # Every y rises, so every point is kept; numbers are cut to int.
            out.write(" ".join("%d,%d" % (y, x) for x, y in trace_points(k)) + "\n")


def make_gs_report(path):
    postscript = b"""%!PS
/Helvetica findfont 12 scalefont setfont
72 760 moveto (Resting ECG report) show
72 740 moveto (Patient: TEST) show
0.5 setlinewidth
0 1 11 {
  /k exch def
  newpath 72 700 k 40 mul sub moveto
  0 5 400 { dup 72 add exch 20 div sin 10 mul 700 k 40 mul sub add lineto } for
  stroke
} for
showpage
"""
    with tempfile.TemporaryDirectory() as tmp:
        ps = os.path.join(tmp, "page.ps")
        with open(ps, "wb") as f:
            f.write(postscript)
        subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                        "-dCompatibilityLevel=1.4", "-o", path, ps], check=True)


def make_handmade(path):
    header = b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n"
    assert len(header) == 15
    objects = [
        (1, b"1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"),
        (3, b"3 0 obj\n42\nendobj\n"),
        (2, b"2 0 obj\n<< /Type /Pages /Kids [4 0 R] /Count 1 >>\nendobj\n"),
        (4, b"4 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>\nendobj\n"),
        (5, b"5 0 obj\n<< /Length 3 >>\nstream\r\nABC\r\nendstream\nendobj\n"),
        (6, b"6 0 obj\n<< /Producer (a>>b \\) c) >>\nendobj\n"),
    ]
    body = bytearray(header)
    offsets = {}
    for number, text in objects:
        offsets[number] = len(body)
        body += text
    xref_at = len(body)
    body += b"xref\n0 7\n0000000000 65535 f \n"
    for number in range(1, 7):
        body += b"%010d 00000 n \n" % offsets[number]
    body += (b"trailer\n<< /Size 7 /Info 6 0 R /Extra << /Nested (x>>y) >> /Root 1 0 R "
             b"/ID [<00ff00ff><00ff00ff>] >>\nstartxref\n%d\n%%%%EOF\n" % xref_at)
    with open(path, "wb") as f:
        f.write(body)


def qpdf_check(path):
    result = subprocess.run(["qpdf", "--check", path], capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit("qpdf --check failed for %s:\n%s%s" % (path, result.stdout, result.stderr))


def main():
    os.makedirs(DATA, exist_ok=True)
    os.makedirs(CORPUS, exist_ok=True)
    report = os.path.join(DATA, "report.pdf")
    make_report(report)
    write_expected_traces(os.path.join(DATA, "report_traces.txt"))
    subprocess.run(["qpdf", "--qdf", "--object-streams=disable", "--stream-data=preserve",
                    "--normalize-content=n", "--static-id", report,
                    os.path.join(DATA, "report_qdf.pdf")], check=True)
    make_gs_report(os.path.join(DATA, "gs_report.pdf"))
    make_handmade(os.path.join(DATA, "handmade.pdf"))
    for name in ["report.pdf", "report_qdf.pdf", "gs_report.pdf", "handmade.pdf"]:
        qpdf_check(os.path.join(DATA, name))
    # Small seeds for the fuzz target.
    for name in ["handmade.pdf", "report.pdf"]:
        shutil.copy(os.path.join(DATA, name), os.path.join(CORPUS, name))
    print("fixtures written to", DATA)


if __name__ == "__main__":
    main()
