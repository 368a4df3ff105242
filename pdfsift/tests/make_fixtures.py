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

Files the reader must read (ParsePdf 0; the rewrite passes qpdf --check):
- subsections.pdf: handmade.pdf's objects with the document information as
  object 9, listed by a table of three subsections "0 3", "3 3", "9 1"
  (objects 6 to 8 are not listed). Read as one subsection from 0, the second
  header shifted every later number.
- report_subsections.pdf: report.pdf with its table cut into the
  subsections "0 1", "1 5" and "6 n"; its traces and text stay readable.
- zero_offset.pdf: handmade.pdf without object 3, whose entry is in use at
  offset 0 (as some writers leave it); read as a missing object, it used to
  make the whole file refused. qpdf itself warns about the input.

Files the reader must refuse (ParsePdf 1), each valid for qpdf unless said:
- report_objstm.pdf: `qpdf --object-streams=generate`: a cross-reference
  stream and object streams. The "xref" inside "startxref" used to be taken
  for the table.
- report_linearized.pdf: `qpdf --linearize`: a first-page table whose
  trailer has /Prev, and a hint stream.
- report_incremental.pdf: report.pdf with an incremental update appended
  (a new document information object and a table whose trailer has /Prev).
- hybrid.pdf: a classic table whose trailer names, by /XRefStm, a
  cross-reference stream listing one more object, kept in an object stream.
- garbage_entry.pdf: handmade.pdf with one table entry overwritten by text
  (damaged; qpdf repairs it).
- no_endobj.pdf: handmade.pdf whose last object lacks "endobj" (damaged).
- entry_into_table.pdf: handmade.pdf with one entry pointing into the table
  itself (damaged; qpdf repairs it).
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


HANDMADE_HEADER = b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n"
HANDMADE_OBJECTS = [
    (1, b"1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"),
    (3, b"3 0 obj\n42\nendobj\n"),
    (2, b"2 0 obj\n<< /Type /Pages /Kids [4 0 R] /Count 1 >>\nendobj\n"),
    (4, b"4 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>\nendobj\n"),
    (5, b"5 0 obj\n<< /Length 3 >>\nstream\r\nABC\r\nendstream\nendobj\n"),
    (6, b"6 0 obj\n<< /Producer (a>>b \\) c) >>\nendobj\n"),
]
HANDMADE_TRAILER = (b"<< /Size 7 /Info 6 0 R /Extra << /Nested (x>>y) >> /Root 1 0 R "
                    b"/ID [<00ff00ff><00ff00ff>] >>")


def build_pdf(header, objects, subsections, trailer, offsets=None):
    """A file of objects (number, text) in the given order with a classic
    table of the given subsections [(first, count)]. offsets overrides an
    entry's offset (number -> offset) for files that must be wrong; numbers
    without an object are free."""
    assert len(header) == 15
    body = bytearray(header)
    found = {}
    for number, text in objects:
        found[number] = len(body)
        body += text
    found.update(offsets or {})
    xref_at = len(body)
    body += b"xref\n"
    for first, count in subsections:
        body += b"%d %d\n" % (first, count)
        for number in range(first, first + count):
            if number in found:
                body += b"%010d 00000 n \n" % found[number]
            else:
                body += b"0000000000 65535 f \n"
    body += b"trailer\n" + trailer + b"\nstartxref\n%d\n%%%%EOF\n" % xref_at
    return bytes(body)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def make_handmade(path):
    write(path, build_pdf(HANDMADE_HEADER, HANDMADE_OBJECTS, [(0, 7)], HANDMADE_TRAILER))


def make_subsections(path):
    objects = [(n, t) for n, t in HANDMADE_OBJECTS if n != 6]
    objects.append((9, b"9 0 obj\n<< /Producer (nine) >>\nendobj\n"))
    trailer = b"<< /Size 10 /Info 9 0 R /Root 1 0 R /ID [<00ff00ff><00ff00ff>] >>"
    write(path, build_pdf(HANDMADE_HEADER, objects, [(0, 3), (3, 3), (9, 1)], trailer))


def make_zero_offset(path):
    objects = [(n, t) for n, t in HANDMADE_OBJECTS if n != 3]
    write(path, build_pdf(HANDMADE_HEADER, objects, [(0, 7)], HANDMADE_TRAILER, offsets={3: 0}))


def make_damaged_handmade(garbage_entry, no_endobj, into_table):
    good = build_pdf(HANDMADE_HEADER, HANDMADE_OBJECTS, [(0, 7)], HANDMADE_TRAILER)
    xref_at = good.rindex(b"xref\n0 7\n")
    entry4 = xref_at + len(b"xref\n0 7\n") + 4 * 20
    write(garbage_entry, good[:entry4] + b"garbage!garbage!ga\r\n" + good[entry4 + 20:])
    # Object 6 is the last in the file: "endobj" missing, it runs into the
    # table. The offsets stay right, as the bytes are blanked, not cut.
    last = good.rindex(b"endobj", 0, xref_at)
    write(no_endobj, good[:last] + b"      " + good[last + 6:])
    entry3 = entry4 - 20
    write(into_table, good[:entry3] + b"%010d" % (xref_at + 10) + good[entry3 + 10:])


def make_report_subsections(report, path):
    data = open(report, "rb").read()
    xref_at = data.rindex(b"\nxref\n") + 1
    head_end = data.index(b"\n", xref_at + 5) + 1
    first, count = map(int, data[xref_at + 5:head_end].split())
    assert first == 0 and count > 7
    entries = data[head_end:head_end + 20 * count]
    table = (b"xref\n0 1\n" + entries[:20] + b"1 5\n" + entries[20:120] +
             b"6 %d\n" % (count - 6) + entries[120:])
    rest = data[head_end + 20 * count:]
    # The table moves no byte before it, so startxref stays right.
    write(path, data[:xref_at] + table + rest)


def make_report_incremental(report, path):
    data = open(report, "rb").read()
    with pikepdf.open(report) as pdf:
        size = int(pdf.trailer.Size)
        root = pdf.trailer.Root.objgen
    prev = int(data[data.rindex(b"startxref") + 9:data.rindex(b"%%EOF")].strip())
    body = bytearray(data)
    if not body.endswith(b"\n"):
        body += b"\n"
    info_at = len(body)
    body += b"%d 0 obj\n<< /Title (Updated report) >>\nendobj\n" % size
    xref_at = len(body)
    body += b"xref\n0 1\n0000000000 65535 f \n%d 1\n%010d 00000 n \n" % (size, info_at)
    body += (b"trailer\n<< /Size %d /Root %d %d R /Info %d 0 R /Prev %d >>\nstartxref\n%d\n%%%%EOF\n"
             % (size + 1, root[0], root[1], size, prev, xref_at))
    write(path, bytes(body))


def make_hybrid(path):
    """Objects 1 to 4 and 6 in the classic table; object 5 (the document
    information) lives in object stream 4 and is listed only by the
    cross-reference stream 6 that the trailer's /XRefStm names."""
    header = b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n"
    info = b"<< /Producer (hidden in a stream) >>"
    packed = b"5 0 " + info
    objstm = zlib.compress(packed)
    objects = [
        (1, b"1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"),
        (2, b"2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"),
        (3, b"3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>\nendobj\n"),
        (4, b"4 0 obj\n<< /Type /ObjStm /N 1 /First 4 /Filter /FlateDecode /Length %d >>\nstream\n"
            % len(objstm) + objstm + b"\nendstream\nendobj\n"),
    ]
    body = bytearray(header)
    offsets = {}
    for number, text in objects:
        offsets[number] = len(body)
        body += text
    offsets[6] = len(body)
    rows = [(0, 0, 255)] + [(1, offsets[n], 0) for n in range(1, 5)] + [(2, 4, 0), (1, offsets[6], 0)]
    xref_data = b"".join(bytes([t]) + f.to_bytes(4, "big") + bytes([g]) for t, f, g in rows)
    body += (b"6 0 obj\n<< /Type /XRef /Size 7 /W [1 4 1] /Root 1 0 R /Info 5 0 R /Length %d >>\nstream\n"
             % len(xref_data) + xref_data + b"\nendstream\nendobj\n")
    xref_at = len(body)
    body += b"xref\n0 7\n0000000000 65535 f \n"
    for number in range(1, 7):
        if number == 5:
            body += b"0000000000 00000 f \n"
        else:
            body += b"%010d 00000 n \n" % offsets[number]
    body += (b"trailer\n<< /Size 7 /Root 1 0 R /Info 5 0 R /XRefStm %d >>\nstartxref\n%d\n%%%%EOF\n"
             % (offsets[6], xref_at))
    write(path, bytes(body))


def qpdf_check(path, warnings_expected=False):
    result = subprocess.run(["qpdf", "--check", path], capture_output=True, text=True)
    if warnings_expected:
        if result.returncode != 3:
            sys.exit("qpdf --check gave no warning for %s (exit %d)" % (path, result.returncode))
    elif result.returncode != 0:
        sys.exit("qpdf --check failed for %s:\n%s%s" % (path, result.stdout, result.stderr))


def main():
    os.makedirs(DATA, exist_ok=True)
    os.makedirs(CORPUS, exist_ok=True)
    data = lambda name: os.path.join(DATA, name)
    report = data("report.pdf")
    make_report(report)
    write_expected_traces(data("report_traces.txt"))
    subprocess.run(["qpdf", "--qdf", "--object-streams=disable", "--stream-data=preserve",
                    "--normalize-content=n", "--static-id", report,
                    data("report_qdf.pdf")], check=True)
    make_gs_report(data("gs_report.pdf"))
    make_handmade(data("handmade.pdf"))
    make_subsections(data("subsections.pdf"))
    make_report_subsections(report, data("report_subsections.pdf"))
    make_zero_offset(data("zero_offset.pdf"))
    subprocess.run(["qpdf", "--object-streams=generate", "--static-id", report,
                    data("report_objstm.pdf")], check=True)
    subprocess.run(["qpdf", "--linearize", "--object-streams=disable", "--static-id", report,
                    data("report_linearized.pdf")], check=True)
    make_report_incremental(report, data("report_incremental.pdf"))
    make_hybrid(data("hybrid.pdf"))
    make_damaged_handmade(data("garbage_entry.pdf"), data("no_endobj.pdf"), data("entry_into_table.pdf"))
    for name in ["report.pdf", "report_qdf.pdf", "gs_report.pdf", "handmade.pdf", "subsections.pdf",
                 "report_subsections.pdf", "report_objstm.pdf", "report_linearized.pdf",
                 "report_incremental.pdf", "hybrid.pdf"]:
        qpdf_check(data(name))
    for name in ["zero_offset.pdf", "garbage_entry.pdf", "no_endobj.pdf", "entry_into_table.pdf"]:
        qpdf_check(data(name), warnings_expected=True)
    # Small seeds for the fuzz target.
    for name in ["handmade.pdf", "report.pdf", "subsections.pdf", "zero_offset.pdf"]:
        shutil.copy(data(name), os.path.join(CORPUS, name))
    print("fixtures written to", DATA)


if __name__ == "__main__":
    main()
