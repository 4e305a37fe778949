#!/usr/bin/env python3
"""Writes the seed corpora of the harnesses (corpus/<harness>/), made from the inputs the unit
tests use. Run it again after changing it; the harness runs never write into these folders."""
import base64
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write(harness, name, data):
    folder = os.path.join(HERE, "corpus", harness)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def multi(payload, length, stx):
    out = b"\x02" if stx else b""
    if length > 0:
        out += str(len(payload)).rjust(length, "0").encode()[-length:]
    elif length == -1:
        out += struct.pack(">i", len(payload))
    out += payload
    if stx:
        out += b"\x03"
    return out


def bare(payload):
    return zlib.compress(payload)


def with_length(payload):
    return struct.pack(">I", len(payload)) + zlib.compress(payload)


# --- multi-server receiver: settings byte, piece size, stream --------------------------------
# settings byte: length field from (10, -1, 3, 1, 0, 9)[b % 6], 0x08 STX/ETX, 0x10 Latin-1,
# 0x20 a bound of 4096 bytes.
payloads = [b"first telegram", b"2", b"z" * 300, bare(b"packed text")]
for name, pick, length, stx in [("ten-digits", 0, 10, False), ("binary", 1, -1, False),
                                ("three-digits", 2, 3, False), ("ten-digits-stx", 8, 10, True),
                                ("binary-stx", 9, -1, True)]:
    write("fuzz_multiserverreceiver", name, bytes([pick, 255]) + b"".join(multi(p, length, stx) for p in payloads))
write("fuzz_multiserverreceiver", "with-length-compressed", bytes([0, 7]) + multi(with_length(b"<DataOut>" + b"a" * 200 + b"</DataOut>"), 10, False))
write("fuzz_multiserverreceiver", "not-zlib", bytes([0, 255]) + multi(b"\x78\x9c not zlib at all", 10, False) + multi(b"next", 10, False))
write("fuzz_multiserverreceiver", "letters-in-length", bytes([0, 3]) + b"00000000x1payload" + multi(b"after", 10, False))
write("fuzz_multiserverreceiver", "negative-length", bytes([0, 255]) + b"-000000005hello")
write("fuzz_multiserverreceiver", "zero-length", bytes([0, 255]) + b"0000000000")
write("fuzz_multiserverreceiver", "stx-quirks", bytes([8, 255]) + b"A\x02" b"0000000002ok\x03" b"\x02" b"0000000002no!")
write("fuzz_multiserverreceiver", "above-bound", bytes([0x21, 255]) + multi(b"a" * 999, -1, False) + b"\x7f\xff\xff\xff" b"the rest")

# --- service receiver: settings byte, piece size, stream ------------------------------------
# settings byte: 0x01 Latin-1, 0x02 delete zip flag, 0x04 large data, 0x08 a bound of 4096 bytes,
# 0x10 a lead-in of at most 64 bytes.


def envelope(body, zipped=False, receipt=False, size=False, jobtype=b"USR"):
    if zipped:
        body = b'<DATA zip="1">' + base64.b64encode(zlib.compress(body)) + b"</DATA>"

    def build(size_attribute):
        out = b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        out += b'<KRTSRVRQS jobtype="' + jobtype + b'" zip="' + (b"1" if zipped else b"0") + b'"'
        if receipt:
            out += b' receipt="1"'
        return out + size_attribute + b">" + body + b"</KRTSRVRQS>"

    if not size:
        return build(b"")
    out = build(b' size="0"')
    for _ in range(3):
        nxt = build(b' size="' + str(len(out)).encode() + b'"')
        if len(nxt) == len(out):
            return nxt
        out = nxt
    return out


write("fuzz_servicereceiver", "two-envelopes", bytes([0, 255]) + envelope(b"<Response><A>1</A></Response>") + envelope(b"<Response>packed</Response>", zipped=True))
write("fuzz_servicereceiver", "zipped-delete-flag", bytes([2, 13]) + envelope(b"<Row>plain</Row>", zipped=True, receipt=True, size=True))
write("fuzz_servicereceiver", "bad-zip", bytes([0, 255]) + b'<KRTSRVRQS><DATA zip="1">' + base64.b64encode(b"no zlib here") + b"</DATA></KRTSRVRQS>")
write("fuzz_servicereceiver", "keep-alive", bytes([0, 255]) + b'<RESPONSE><LIVETLG><KRTSRVRQS jobtype="LIVETLG" date="2026-01-01T10:00:00"></KRTSRVRQS>' + envelope(b"<A/>"))
write("fuzz_servicereceiver", "header-attributes", bytes([0, 255]) + b'<KRTSRVRQS receipt="true" size="5000">x</KRTSRVRQS><KRTSRVRQS size="99999999999">y</KRTSRVRQS>')
write("fuzz_servicereceiver", "lead-in", bytes([0x10, 31]) + b'<?xml version="1.0" encoding="UTF-8"?>' + b"j" * 200 + b"<KRTSRVRQS>b</KRTSRVRQS>")
write("fuzz_servicereceiver", "large-data", bytes([0x04, 100]) + envelope(b"<Rows>" + b"<Row>r</Row>" * 40 + b"</Rows>", size=True))
write("fuzz_servicereceiver", "above-bound", bytes([0x08, 255]) + envelope(b"x" * 5000))

# --- frame reader: bound byte, piece size, stream -------------------------------------------
# bound byte: (256 MiB, 4096, 16, 1)[b % 4]


def frame(payload):
    return struct.pack(">i", len(payload)) + payload


keep_alive = b"IPCINTERNAL#SEP#KEEPALIVE"
write("fuzz_framereader", "frames", bytes([0, 255]) + frame(b"DATA#SEP#one") + frame(keep_alive) + frame(b"x" * 300))
write("fuzz_framereader", "pieces", bytes([0, 2]) + frame(b"payload in pieces") + frame(keep_alive))
write("fuzz_framereader", "zero-and-negative", bytes([0, 255]) + struct.pack(">i", 0) + struct.pack(">i", -5) + frame(b"after"))
write("fuzz_framereader", "above-bound", bytes([1, 255]) + frame(b"y" * 5000) + frame(b"lost"))
write("fuzz_framereader", "max-length", bytes([0, 255]) + b"\x7f\xff\xff\xff" + b"tail")

# --- settings files --------------------------------------------------------------------------
write("fuzz_zavconfig", "written", '<?xml version="1.0" encoding="utf-8"?>\n<ROOT>\n <Info>\n  <Version>1</Version>\n </Info>\n'
      ' <Group>\n  <Key>value</Key>\n  <IDX0>zero</IDX0>\n  <List>@StringList(a, b, c)</List>\n'
      '  <Size>@Size(10 20)</Size>\n  <Rect>@Rect(1 2 3 4)</Rect>\n  <Bytes>@ByteArray(abc)</Bytes>\n'
      '  <Var>@Variant(AAAACgAAAAYAYQBiAGM=)</Var>\n  <B64>@BASE64(AAAACgAAAAYAYQBiAGM=)</B64>\n </Group>\n</ROOT>\n')
write("fuzz_zavconfig", "hand-made", '<?xml version="1.0"?><ROOT><IDX0><a>1</a></IDX0><B>x</B><B>y</B></ROOT>')
write("fuzz_zavconfig", "broken", "<ROOT><Logon><Password>s3cret</Password><User>ops</User></Logon><ROOT")
write("fuzz_zavconfig", "other", "<ROOT><Other><Key>kept</Key></Other></ROOT>")
write("fuzz_zavconfig", "escaped", '<ROOT><Paths><P>@@at\\nline</P><E>&lt;tag&gt; &amp;</E><X/></Paths></ROOT>')

# --- screen XML ------------------------------------------------------------------------------
tree = ('<SubDisplay Name="root"><TreeContainer Name="T1" cols="3">'
        '<H C="2" T="#tr#1 (kg)" BC="yellow"/><H T="Plain"/>'
        '<TR id="1" textid="KRT1"><Text lang="ENU">Weight</Text><Text lang="DEU">Gewicht</Text></TR>'
        '<I R="1" C="1" ID="7" T="abc" type="8" tT="tip" FC="#ff0000"/>'
        '<I R="1" P="7" C="1" ID="8" T="child" type="8"/>'
        '<I R="1" P="7" C="2" ID="9" T="12.5" type="4" d="2" ec="1"/>'
        '<I R="2" C="1" ID="7" T="second" type="8"/>'
        '<I T="into the previous cell"/>'
        '</TreeContainer></SubDisplay>')
data = ("<SubDisplay Name=\"root\"><DataContainer Name='LIST' cols='2' rows='2' fmt='PRT01' serializeLevel='30'>"
        "<I R='1' C='1' fld='ART' T='A-1' sz='10' ft='8'/>"
        "<I R='1' C='2' fld='QTY' T='5' sz='5' ft='4' d='2' ec='J'/>"
        "<I R='2' C='1' fld='ART' T='B-2' sz='10' ft='8' MDT='1'/>"
        "<I R='2' C='2' fld='QTY' T='-7' sz='5' ft='4' d='2' ec='3'/>"
        "</DataContainer></SubDisplay>")
write("fuzz_objectparser", "tree-container", tree)
write("fuzz_objectparser", "data-container", data)
write("fuzz_objectparser", "host-values", "<DataContainer cols='5' rows='1' fmt='F' serializeLevel='30'>"
      "<I R='1' C='1' fld='N1' T='12.50' ft='4' d='2' ec='J'/><I R='1' C='2' fld='N2' T='1,234.5' ft='4' d='2' ec='J'/>"
      "<I R='1' C='3' fld='N3' T='' ft='4' d='2' ec='J'/><I R='1' C='4' fld='N4' T='-3' ft='4' d='0' ec='3'/>"
      "<I R='1' C='5' fld='TX' T='AB  ' ft='8'/></DataContainer>")
write("fuzz_objectparser", "controls", '<SubDisplay Name="root"><Control Name="c" fld="X1"/><Param Name="p" value="1"/>'
      '<SubService Name="s"/><BreakMessage Name="b" T="text"/></SubDisplay>')
write("fuzz_objectparser", "dynamic-update", data + "\n\n" + data.replace("T='A-1'", "T='A-2'"))
write("fuzz_objectparser", "incremental", tree + "\n\n" + '<SubDisplay Name="root" incData="1" incDisplay="root">'
      '<TreeContainer Name="T1"><I R="3" C="1" ID="12" T="more" type="8"/></TreeContainer></SubDisplay>')
# The names the reader keeps per thread fill up in the middle of a start tag. A first reply of more
# distinct names than are kept has them emptied before the next reply, whatever the readings before
# left; then 4,094 distinct names, and a tag of 10 new attribute names in the same reply or the next.
fill = '<SubDisplay Name="root">' + "".join("<k%d/>" % i for i in range(4100)) + '</SubDisplay>'
names = "".join("<m%d/>" % i for i in range(4092))
tag = '<Param Name="p" value="1" size="1" type="A" row="1" col="2" len="3" dec="0" color="red" font="b" hint="h"/>'
write("fuzz_objectparser", "names-kept-fill-up-inside-one-tag",
      fill + "\n\n" + '<SubDisplay Name="root">' + names + tag + '</SubDisplay>')
write("fuzz_objectparser", "names-kept-fill-up-after-a-reply", fill + "\n\n" + '<SubDisplay Name="root">' + names
      + '</SubDisplay>\n\n<SubDisplay Name="root">' + tag + '</SubDisplay>')

# --- XSLT: document, blank line, style sheet -------------------------------------------------
display = ('<?xml version="1.0" encoding="UTF-8"?>\n'
           '<DataOut fmt="A1"><Field name="ART">4711</Field><Field name="QTY">12</Field></DataOut>')


def sheet(body):
    return ('<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">\n'
            '<xsl:output method="xml" omit-xml-declaration="yes"/>\n<xsl:template match="/">\n' + body +
            '\n</xsl:template>\n</xsl:stylesheet>')


write("fuzz_xslmodule", "display", display + "\n\n" + sheet('<Screen><xsl:for-each select="DataOut/Field">'
      '<Label id="{@name}"><xsl:value-of select="."/></Label></xsl:for-each></Screen>'))
write("fuzz_xslmodule", "string-length", display + "\n\n" + sheet('<r><xsl:value-of select="string-length(.)"/></r>'))
write("fuzz_xslmodule", "document-self", display + "\n\n" + sheet("<r><xsl:value-of select=\"document('')\"/></r>"))
write("fuzz_xslmodule", "syntax-error", display + "\n\n" + sheet('<Screen><xsl:value-of select="//Field["/></Screen>'))
write("fuzz_xslmodule", "entity", display + "\n\n" + '<!DOCTYPE xsl:stylesheet [<!ENTITY e "text">]>\n'
      '<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">'
      '<xsl:template match="/"><r>&e;</r></xsl:template></xsl:stylesheet>')
write("fuzz_xslmodule", "reply", '<KRTSRVRQS zip="0"><DATAOUT><A x="1">&lt;b&gt;</A></DATAOUT><XSL>' + "</XSL></KRTSRVRQS>"
      + "\n\n" + sheet('<xsl:copy-of select="."/>'))

# --- language files: file, blank line, text --------------------------------------------------
language = ('<?xml version="1.0" encoding="utf-8"?>\n<ROOT><Info><Version>1</Version></Info>'
            '<PGM1234>Artikel</PGM1234><PGM5678>Menge</PGM5678><PGM0001>&amp;1 von &amp;2</PGM0001>'
            '<PGM0002>Zeile\\nZwei\\tTab\\r</PGM0002><PGM0003>100&amp; sicher</PGM0003>'
            '<PGM0006>&amp;1&amp;2&amp;3&amp;4&amp;5&amp;6</PGM0006></ROOT>')
for name, text in [("ids", "#TR#PGM1234## (#TR#PGM5678##)"), ("arguments", "#TR#PGM0001#ARG#7#ARG#x"),
                   ("six-arguments", "#TR#PGM0006#ARG#1#ARG#2#ARG#3#ARG#4#ARG#5#ARG#6"),
                   ("plain-id", "PGM1234:"), ("escapes", "PGM1234#TR#PGM0002##")]:
    write("fuzz_translator", name, language + "\n\n" + text)

# --- the system monitor's navigation document ------------------------------------------------
write("fuzz_vigilornavigation", "groups-and-views",
      '<?xml version="1.0" encoding="UTF-8"?><Root><Group name="Lager $$_HOSTNAME_$$">'
      '<StandardView name="Status" link="/status"><HttpParam name="a" value="$$_KRT_VERSION_$$"/></StandardView>'
      '<TraceView name="Trace" link="/trace" now="1" showDialog="1"><HttpParam name="d" value="$$_DATE_$$"/>'
      '</TraceView></Group><Group name="Leer"/></Root>')
write("fuzz_vigilornavigation", "nested-views",
      '<Root><StandardView name="Outer" link="/o"><HttpParam name="p" value="1"/><Note><HttpParam name="q" value="2"/>'
      '</Note><StandardView name="Inner" link="/i"><HttpParam name="p" value="3"/><HttpParam name=""/></StandardView>'
      '</StandardView><Folder><TraceView name="Hidden"/></Folder></Root>')
write("fuzz_vigilornavigation", "entities",
      '<!DOCTYPE Root [<!ENTITY g "<Group name=\'e\'><Group name=\'f\'/></Group>">]><Root>&g;&g;</Root>')
# --- drop data: selector byte (kind = b % 3: 0 object row, 1 paste, 2 catalogue entry; 0x10 onto
# the sub-display, 0x20 at row 0), then the element text, the paste document or the entry -----
write("fuzz_dropdata", "object-row", bytes([0]) + b'<!DOCTYPE DragAndDrop>\n<ROOT><ComboBox Name="C1" T="#tr#1">'
      b'<VE value="1"/><TR id="1"><Text lang="DEU">Eins</Text></TR><Label Name="Inner" x="2"/></ComboBox></ROOT>')
write("fuzz_dropdata", "object-row-conditional", bytes([0x30]) + b'<ROOT><Label Name="L9" xmlns:xsl="x"><xsl:choose>'
      b'<xsl:when test="($FMT01-IN03 = \'1\')"><xsl:attribute name="T">one</xsl:attribute></xsl:when>'
      b'<xsl:when test="@SEL=\'1\'"><xsl:attribute name="T"><xsl:value-of select="$FMT01-X"/></xsl:attribute>'
      b'</xsl:when></xsl:choose></Label></ROOT>')
write("fuzz_dropdata", "object-row-wide", bytes([0]) + b"<ROOT><Widget>" + b"<Label/>" * 64 + b"</Widget></ROOT>")
write("fuzz_dropdata", "object-row-nested", bytes([0]) + b"<ROOT>" + b"<Widget>" * 40 + b"</Widget>" * 40 + b"</ROOT>")
write("fuzz_dropdata", "paste-with-names", bytes([1]) + '<Copy><ParameterList><Replace type="Name" oldName="L1"/>'
      '<Replace type="Name" oldName="Größe"/></ParameterList><ObjectList><Label Name="#L1#" x="7" T="#Größe#"/>'
      '<Table Name="T1"><xsl:for-each select="x"><I/></xsl:for-each></Table></ObjectList>'
      '<CreateFieldAndAssign><Field Name="FLD01"/></CreateFieldAndAssign></Copy>'.encode("utf-8"))
write("fuzz_dropdata", "paste-plain", bytes([0x11]) + b'<Copy><ObjectList><Label Name="A"/><Label Name="A"/>'
      b'<Button/></ObjectList></Copy>')
write("fuzz_dropdata", "catalogue-entry", bytes([2]) + b"Name#=#Label#SEP#ATTR:x#=#5#SEP#ATTR:T#=#Text")
write("fuzz_dropdata", "catalogue-entry-at-row-0", bytes([0x22]) + b"Name#=#Button")

# --- a display telegram through the GUI session's reader; a second one after a blank line is laid
# over the first as a dynamic display ---------------------------------------------------------------
write("fuzz_displaytelegram", "widgets", '<SubDisplay Name="D" dds="LGDSP001" fmt="F9" user="USER">'
      '<Panel Name="P" layout="v"><Label Name="L" T="Label"/><LineEdit Name="E" fld="ART" T="4711" sz="10"/>'
      '<PushButton Name="B" T="OK" key="F3"/><ComboBox Name="C"><VE value="1" T="one"/></ComboBox></Panel>'
      '<GroupBox Name="G" layout="h"><CheckBox Name="X" T="x"/></GroupBox></SubDisplay>')
write("fuzz_displaytelegram", "dynamic", '<SubDisplay Name="D"><Panel Name="P" layout="v"><Label Name="L" T="a"/>'
      '</Panel></SubDisplay>\n\n<SubDisplay Name="D"><DynamicPanel Name="N" insertAfter="L" layout="h">'
      '<Label Name="M" T="b"/></DynamicPanel><Label Name="L" T="c"/></SubDisplay>')
write("fuzz_displaytelegram", "tables", data)
write("fuzz_displaytelegram", "tree", tree)
# --- the system's XML reader against Qt's DOM reader: two bytes of scaled-down bounds (levels - 1 in
# the low four bits, namespace processing 0x10, the content-handler route 0x20; attributes per start
# tag in the low four bits, bindings in the next two, entity declarations allowed in the top two),
# then the document; the inputs that once broke the readers, cut down to a few kilobytes -----------------
def reader(levels, attributes, bindings, entities, document, namespaces=False, sax=False):
    if isinstance(document, str):
        document = document.encode("utf-8")
    first = (levels - 1) | (0x10 if namespaces else 0) | (0x20 if sax else 0)
    second = attributes | (bindings << 4) | ((3 if entities else 0) << 6)
    return bytes([first, second]) + document


write("fuzz_xmlreader", "nested", reader(4, 3, 1, False, "<r><a x='1'><b/>t</a><c>u &amp; v</c></r>"))
write("fuzz_xmlreader", "screen", reader(16, 15, 3, False, '<?xml version="1.0" encoding="utf-8"?>\n' + data))
write("fuzz_xmlreader", "screen-events", reader(16, 15, 3, False, data, namespaces=True, sax=True))
write("fuzz_xmlreader", "namespaces", reader(6, 6, 3, False, '<r xmlns="urn:d" xmlns:p="urn:p" a="1" p:b="2">'
      '<p:a xmlns:p="urn:q" p:c="3"/><b xmlns=""><c xml:lang="de"/></b><q:d q:e="1"/></r>', namespaces=True))
write("fuzz_xmlreader", "markup", reader(8, 4, 1, True, '<?xml version="1.0" standalone="no"?>\n<!DOCTYPE r [\n'
      '<!ENTITY nbsp "&#160;"><!ENTITY e "<a>&nbsp;t</a>">]>\n<!-- c --><?pi d?>\n<r><![CDATA[<x> & ]]>&e;&nbsp;'
      '<b>&undeclared;</b>\r\n<c a="&lt;&#65;&nbsp;"/></r><!-- after -->'))
write("fuzz_xmlreader", "entity-expansion-declared-backwards", reader(4, 2, 1, True, '<!DOCTYPE r [' + "".join(
      '<!ENTITY l%d "%s">' % (i, "&l%d;" % (i - 1) * 4) for i in range(3, 0, -1)) + '<!ENTITY l0 "lol">]><r>&l3;</r>'))
write("fuzz_xmlreader", "entity-declarations", reader(4, 2, 1, True, '<!DOCTYPE r [' + "".join(
      '<!ENTITY e%d "v%d">' % (i, i) for i in range(12)) + ']><r>&e0;&e11;</r>'))
write("fuzz_xmlreader", "comment-hides-levels", reader(3, 2, 1, False, '<r><!--><x y="-->' + "<e>" * 20 + '"/>'
      + "</e>" * 20 + '</r>'))
write("fuzz_xmlreader", "entity-of-levels", reader(3, 2, 1, True, '<!DOCTYPE r [<!--> " --><!ENTITY e "' + "<a>" * 6
      + "</a>" * 6 + '">]><r>&e;</r>'))
write("fuzz_xmlreader", "long-declaration-utf16", reader(6, 2, 1, False, b'<?xml version="1.0" encoding="UTF-16"'
      + b" " * 1100 + b"?>" + b"<e>" * 6 + b"</e>" * 6))
write("fuzz_xmlreader", "utf16", reader(6, 2, 1, False, ('<?xml version="1.0" encoding="UTF-16"?>'
      '<r a="Gr\u00fc\u00dfe">\u20ac<b/></r>').encode("utf-16")))
# 16-bit text without a byte-order mark or a declaration: the NUL in the first two bytes tells the
# order (to expat as to the reader); a surrogate without its partner there is refused as behind a mark
# (the little-endian one is the input that once stopped the target).
for order, codec in (("le", "utf-16-le"), ("be", "utf-16-be")):
    write("fuzz_xmlreader", "utf16-without-mark-" + order, reader(6, 2, 1, False,
          '<r a="Gr\u00fc\u00dfe">\u00e4 \u20ac \U00010000<b/></r>'.encode(codec)))
    write("fuzz_xmlreader", "utf16-without-mark-lone-surrogate-" + order, reader(4, 2, 1, False,
          "<a>".encode(codec) + ("\ud800" if order == "le" else "\udc00").encode(codec, "surrogatepass")
          + "x</a>".encode(codec), sax=order == "be"))
write("fuzz_xmlreader", "utf16-without-mark-display", reader(4, 4, 1, False,
      '<SubDisplay Name="D" dds="A" fmt="F"><Label Name="L" T="Gr\u00fc\u00dfe"/></SubDisplay>'.encode("utf-16-le"),
      namespaces=True))
write("fuzz_xmlreader", "latin1", reader(6, 2, 1, False, '<?xml version="1.0" encoding="ISO-8859-1"?><r a="\u00e4">'
      '\u00fc\u00df</r>'.encode("latin-1")))
write("fuzz_xmlreader", "utf7-text-that-looks-like-markup", reader(6, 2, 1, False, b'<?xml version="1.0" '
      b'encoding="UTF-7"?>+ADw-GroupBox Name=+ACI-k+ACI-+AD4-' + b"+-ADw-GroupBox+-AD4-" * 20 + b"+ADw-/GroupBox+AD4-"))
write("fuzz_xmlreader", "utf7-levels-after-nbsp", reader(4, 2, 1, False, b'<?xml version="1.0" encoding="UTF-7"?>'
      b'+ADw-r+AD4-&nbsp;' + b"+ADw-e+AD4-" * 8 + b"+ADw-/e+AD4-" * 8 + b"+ADw-/r+AD4-"))
write("fuzz_xmlreader", "user-profile-in-a-comment", reader(4, 4, 1, False, '<SubDisplay Name="D" user="U">'
      '<!--<USRPRF>' + "<a>" * 20 + "</a>" * 20 + '</USRPRF>--><Panel Name="P"/></SubDisplay>'))
write("fuzz_xmlreader", "declarations-without-space", reader(4, 8, 2, False, '<r a="1"xmlns:p0="urn:0"xmlns:p1="urn:1"'
      'xmlns:p2="urn:2"><e/></r>', namespaces=True, sax=True))
write("fuzz_xmlreader", "attributes", reader(4, 4, 1, False, '<r' + "".join(' a%d="1"' % i for i in range(6))
      + '><s a="1" b="2"/></r>'))
# What a thread's earlier readings leave: with 0x80 in the first byte, three bytes name a document of
# that many distinct element names (16 bits) of that length (8 bits) read first on the same thread;
# with 0x40 the rest is up to four documents separated by NUL bytes, read one after the other. The
# names the reader keeps per thread fill up in the middle of a start tag: 4,094 names, then an
# ordinary tag of 10 attributes, as two readings or as one document.
field = ('<field name="a" size="1" type="A" row="1" col="2" len="3" dec="0" color="red" font="b" '
         'hint="h"/>').encode("utf-8")
write("fuzz_xmlreader", "names-kept-fill-up-after-a-reading", bytes([0x80 | 1, 15]) + struct.pack(">HB", 4094, 1) + field)
write("fuzz_xmlreader", "names-kept-fill-up-after-a-reading-events",
      bytes([0x80 | 0x20 | 0x10 | 1, 15 | (1 << 4)]) + struct.pack(">HB", 4094, 1) + field)
many = "<r>" + "".join("<n%d/>" % i for i in range(4094)) + "</r>"
write("fuzz_xmlreader", "names-kept-fill-up-in-two-documents", bytes([0x40 | 1, 15]) + many.encode("utf-8") + b"\0"
      + field)
write("fuzz_xmlreader", "names-kept-fill-up-inside-one-tag", reader(2, 3, 1, False, "<r>" + "".join(
      "<n%d/>" % i for i in range(4094)) + '<t a0="v0" a1="v1" a2="v2"/></r>'))
# Documents of more than one of the reader's pieces: it hands the parser 64 KB at a time, more while
# a tag, comment or instruction stays unfinished. Text before the markup puts the byte named by
# `split` of the markup at the first byte of the second piece: a tag, a character, a line end, a
# reference, the end of a comment or a CDATA section cut in two, markup longer than a piece, and a
# bound passed in the second piece.
PIECE = 64 * 1024


def across(head, middle, split, tail, unit=b"x"):
    fill = PIECE - split - len(head)
    assert fill > 0 and fill % len(unit) == 0
    document = head + unit * (fill // len(unit)) + middle + tail
    assert document[PIECE:] == middle[split:] + tail
    return document


write("fuzz_xmlreader", "pieces-start-tag", reader(4, 4, 1, False, across(
    b"<r>", b'<e a="1" b="two" xmlns:p="urn:p" p:c="3">t</e>', 9, b"</r>"), namespaces=True))
write("fuzz_xmlreader", "pieces-start-tag-events", reader(4, 4, 1, False, across(
    b"<r>", b'<e a="1" b="two" xmlns:p="urn:p" p:c="3">t</e>', 21, b"</r>"), namespaces=True, sax=True))
for cut in (1, 2, 3):
    write("fuzz_xmlreader", "pieces-utf8-character-cut-after-%d" % cut, reader(4, 2, 1, False, across(
        b"<r>", "\U0001d11e \u20ac\u00fc".encode("utf-8"), cut, b"</r>")))
write("fuzz_xmlreader", "pieces-line-end", reader(4, 2, 1, False, across(
    b"<r>", b'a\r\nb<e a="x\r\ny"/>', 2, b"</r>")))
write("fuzz_xmlreader", "pieces-line-end-in-a-value", reader(4, 2, 1, False, across(
    b"<r>", b'<e a="x\r\ny"/>', 9, b"</r>")))
write("fuzz_xmlreader", "pieces-references", reader(4, 2, 1, True, across(
    b'<!DOCTYPE r [<!ENTITY e "<a>t</a>">]><r>', b"&amp;&#x1D11E;&e;&undeclared;", 3, b"</r>")))
write("fuzz_xmlreader", "pieces-comment-end", reader(4, 2, 1, False, across(
    b"<r>", b"<!-- a comment --><e/>", 16, b"</r>")))
write("fuzz_xmlreader", "pieces-cdata-end", reader(4, 2, 1, False, across(
    b"<r>", b"<![CDATA[<x> & ]]]><e/>", 15, b"</r>"), sax=True))
write("fuzz_xmlreader", "pieces-instruction", reader(4, 2, 1, False, across(
    b"<r>", b"<?target some data?><e/>", 8, b"</r>")))
write("fuzz_xmlreader", "pieces-value-longer-than-a-piece", reader(4, 2, 1, False,
      b'<r><e a="' + b"v" * (PIECE + 4096) + b'" b="1"/><!--' + b"c" * (PIECE + 4096) + b"--><f/></r>"))
write("fuzz_xmlreader", "pieces-levels-beyond-the-bound-in-the-second", reader(16, 2, 1, False, across(
    b"<r>", b"<e>" * 20 + b"</e>" * 20, 30, b"</r>")))
utf16 = "utf-16-le"
write("fuzz_xmlreader", "pieces-utf16-surrogates", reader(4, 2, 1, False, across(
    b"\xff\xfe" + "<r>".encode(utf16), "\U0001d11e<e a='\u00fc'/>".encode(utf16), 2, "</r>".encode(utf16),
    "x".encode(utf16))))
# Two documents read one after the other on one thread, the first of them longer than a piece.
write("fuzz_xmlreader", "pieces-two-documents-events", bytes([0x40 | 0x20 | 0x10 | 3, 4 | (1 << 4)]) + across(
    b'<r xmlns="urn:d">', b'<e a="1" b="2"/>', 4, b"</r>") + b"\0" + b'<r xmlns:p="urn:p"><p:e p:a="1"/></r>')
