#!/usr/bin/python3
# Drives LibreOffice Impress for the automation stand-in: one JSON request a line on stdin,
# one JSON answer a line on stdout. Starts soffice headless on the private profile given as
# the first argument and ends it by its process id on "quit" or end of input.
#
# Objects and the members mapped (any letter case; lengths in points, indexes from 1):
#   Application   Presentations, ActivePresentation, Visible (get/put), Version, Quit()
#   Presentations Count, Item(i), Open(FileName, ReadOnly, Untitled, WithWindow)
#   Presentation  FullName, Name, Slides, PageSetup, Close(), SaveAs(FileName) (format from the
#                 extension)
#   PageSetup     FirstSlideNumber (Impress numbers slides from 1)
#   Slides        Count, Item(i), Range(i)
#   Slide         Shapes, SlideIndex, SlideID, Name
#   Shapes        Count, Item(i)
#   Shape         Name, Id, Type, Left, Top, Width, Height, Rotation, Visible, HasTextFrame,
#                 TextFrame, PlaceholderFormat
#                 AutoShapeType (rectangles and ellipses), Fill
#   PlaceholderFormat Type
#   FillFormat    Type (1 solid, 3 gradient, 6 picture, 2 pattern; -2 none), Visible, ForeColor,
#                 Transparency
#   ColorFormat   RGB (red in the low byte), Type (1: an own colour)
#   TextFrame     HasText, TextRange
#   TextRange     Text, Length
# Request: {"o": object id, "n": member, "k": "g" get | "p" put | "c" call | "h" has,
#           "a": [{"t": type, "v": value}, ...]} or {"r": object id} to release, {"q": 1} to quit.
# Answer:  {"t": "i4"|"r4"|"bool"|"bstr"|"obj"|"empty", "v": value, "c": kind of an object}
#          or {"e": "member"} (no such member) / {"e": "fail", "m": text}.
import json
import os
import signal
import subprocess
import sys
import time

import uno
from com.sun.star.beans import PropertyValue

PT_PER_HMM = 72.0 / 2540.0
FILTERS = {".pptx": "Impress MS PowerPoint 2007 XML", ".ppt": "MS PowerPoint 97",
           ".odp": "impress8", ".fodp": "OpenDocument Presentation Flat XML"}
TYPES = {"com.sun.star.presentation.TitleTextShape": (14, 1),
         "com.sun.star.presentation.OutlinerShape": (14, 2),
         "com.sun.star.presentation.SubtitleShape": (14, 4),
         "com.sun.star.drawing.TextShape": (17, 0),
         "com.sun.star.drawing.GraphicObjectShape": (13, 0),
         "com.sun.star.drawing.GroupShape": (6, 0),
         "com.sun.star.drawing.LineShape": (9, 0),
         "com.sun.star.drawing.ConnectorShape": (9, 0)}


class Fail(Exception):
    pass


class Missing(Exception):
    pass


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


class Office:
    def __init__(self, profile):
        self.pipe = "pdoffice%d" % os.getpid()
        self.proc = subprocess.Popen(
            ["soffice", "--headless", "--invisible", "--norestore", "--nologo", "--nodefault",
             "--nolockcheck", "-env:UserInstallation=" + uno.systemPathToFileUrl(profile),
             "--accept=pipe,name=%s;urp;" % self.pipe],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext(
            "com.sun.star.bridge.UnoUrlResolver", local)
        ctx = None
        for _ in range(600):
            if self.proc.poll() is not None:
                raise Fail("soffice ended")
            try:
                ctx = resolver.resolve(
                    "uno:pipe,name=%s;urp;StarOffice.ComponentContext" % self.pipe)
                break
            except Exception:
                time.sleep(0.1)
        if ctx is None:
            raise Fail("soffice did not answer")
        self.desktop = ctx.ServiceManager.createInstanceWithContext(
            "com.sun.star.frame.Desktop", ctx)
        self.objects = {1: ("app", None)}
        self.next_id = 2

    def stop(self):
        if self.proc.poll() is None:
            try:
                self.desktop.terminate()
            except Exception:
                pass
            for _ in range(50):
                if self.proc.poll() is not None:
                    break
                time.sleep(0.1)
            if self.proc.poll() is None:
                os.kill(self.proc.pid, signal.SIGKILL)
                self.proc.wait()

    def add(self, kind, obj):
        oid = self.next_id
        self.next_id += 1
        self.objects[oid] = (kind, obj)
        return {"t": "obj", "v": oid, "c": kind}

    def presentations(self):
        out = []
        comps = self.desktop.getComponents().createEnumeration()
        while comps.hasMoreElements():
            c = comps.nextElement()
            if c.supportsService("com.sun.star.presentation.PresentationDocument"):
                out.append(c)
        return out

    @staticmethod
    def index(args, count):
        if len(args) < 1 or args[0]["t"] not in ("i4", "i2", "int"):
            raise Fail("index")
        i = int(args[0]["v"])
        if i < 1 or i > count:
            raise Fail("index out of range")
        return i - 1

    def call(self, kind, obj, name, how, args):
        # Member names are matched in any letter case, as the automation model does.
        if not hasattr(self, "lookup"):
            self.lookup = {n.lower(): n for n in dir(self) if n.startswith("m_")}
        m = getattr(self, self.lookup.get(("m_%s_%s" % (kind, name)).lower(), "-"), None)
        if m is None:
            raise Missing()
        if how == "h":
            return {"t": "empty"}
        return m(obj, how, args)

    # Application
    def m_app_Presentations(self, obj, how, args):
        return self.add("presentations", None)

    def m_app_ActivePresentation(self, obj, how, args):
        docs = self.presentations()
        if not docs:
            raise Fail("no presentation")
        return self.add("presentation", docs[-1])

    def m_app_Visible(self, obj, how, args):
        return {"t": "bool", "v": 0}

    def m_app_Version(self, obj, how, args):
        return {"t": "bstr", "v": "12.0"}

    def m_app_Quit(self, obj, how, args):
        return {"t": "empty"}

    # Presentations
    def m_presentations_Count(self, obj, how, args):
        return {"t": "i4", "v": len(self.presentations())}

    def m_presentations_Item(self, obj, how, args):
        docs = self.presentations()
        return self.add("presentation", docs[self.index(args, len(docs))])

    def m_presentations_Open(self, obj, how, args):
        if not args or args[0]["t"] != "bstr":
            raise Fail("file name")
        path = os.path.abspath(args[0]["v"])
        if not os.path.isfile(path):
            raise Fail("no such file")
        read_only = len(args) > 1 and args[1]["t"] == "bool" and args[1]["v"] != 0
        with_window = len(args) > 3 and args[3]["t"] == "bool" and args[3]["v"] != 0
        doc = self.desktop.loadComponentFromURL(
            uno.systemPathToFileUrl(path), "_blank", 0,
            (prop("ReadOnly", read_only), prop("Hidden", not with_window)))
        if doc is None or not doc.supportsService(
                "com.sun.star.presentation.PresentationDocument"):
            if doc is not None:
                doc.close(True)
            raise Fail("not a presentation")
        return self.add("presentation", doc)

    # Presentation
    def m_presentation_FullName(self, doc, how, args):
        url = doc.getURL()
        return {"t": "bstr", "v": uno.fileUrlToSystemPath(url) if url else ""}

    def m_presentation_Name(self, doc, how, args):
        url = doc.getURL()
        return {"t": "bstr", "v": os.path.basename(uno.fileUrlToSystemPath(url)) if url else ""}

    def m_presentation_Slides(self, doc, how, args):
        return self.add("slides", doc.getDrawPages())

    def m_presentation_PageSetup(self, doc, how, args):
        return self.add("pagesetup", doc)

    def m_pagesetup_FirstSlideNumber(self, doc, how, args):
        return {"t": "i4", "v": 1}

    def m_presentation_Close(self, doc, how, args):
        doc.close(True)
        return {"t": "empty"}

    def m_presentation_SaveAs(self, doc, how, args):
        if not args or args[0]["t"] != "bstr":
            raise Fail("file name")
        path = os.path.abspath(args[0]["v"])
        flt = FILTERS.get(os.path.splitext(path)[1].lower())
        if flt is None:
            raise Fail("format")
        doc.storeToURL(uno.systemPathToFileUrl(path), (prop("FilterName", flt),))
        return {"t": "empty"}

    # Slides
    def m_slides_Count(self, pages, how, args):
        return {"t": "i4", "v": pages.getCount()}

    def m_slides_Item(self, pages, how, args):
        return self.add("slide", pages.getByIndex(self.index(args, pages.getCount())))

    m_slides_Range = m_slides_Item

    # Slide
    def m_slide_Shapes(self, page, how, args):
        return self.add("shapes", page)

    def m_slide_SlideIndex(self, page, how, args):
        return {"t": "i4", "v": page.Number}

    def m_slide_SlideID(self, page, how, args):
        return {"t": "i4", "v": 255 + page.Number}

    def m_slide_Name(self, page, how, args):
        return {"t": "bstr", "v": page.Name}

    # Shapes
    def m_shapes_Count(self, page, how, args):
        return {"t": "i4", "v": page.getCount()}

    def m_shapes_Item(self, page, how, args):
        return self.add("shape", page.getByIndex(self.index(args, page.getCount())))

    # Shape
    def m_shape_Name(self, s, how, args):
        return {"t": "bstr", "v": s.Name}

    def m_shape_Id(self, s, how, args):
        return {"t": "i4", "v": abs(hash(s.Name or "")) % 100000 + 1}

    def m_shape_Type(self, s, how, args):
        return {"t": "i4", "v": TYPES.get(s.getShapeType(), (1, 0))[0]}

    def _length(self, v):
        return {"t": "r4", "v": v * PT_PER_HMM}

    def m_shape_Left(self, s, how, args):
        return self._length(s.getPosition().X)

    def m_shape_Top(self, s, how, args):
        return self._length(s.getPosition().Y)

    def m_shape_Width(self, s, how, args):
        return self._length(s.getSize().Width)

    def m_shape_Height(self, s, how, args):
        return self._length(s.getSize().Height)

    def m_shape_Rotation(self, s, how, args):
        return {"t": "r4", "v": getattr(s, "RotateAngle", 0) / 100.0}

    def m_shape_ZOrderPosition(self, s, how, args):
        # The office counts from 0, the automation model from 1.
        return {"t": "i4", "v": s.ZOrder + 1}

    def m_shape_Visible(self, s, how, args):
        return {"t": "i4", "v": -1 if getattr(s, "Visible", True) else 0}

    def m_shape_HasTextFrame(self, s, how, args):
        return {"t": "i4", "v": -1 if hasattr(s, "getText") else 0}

    def m_shape_TextFrame(self, s, how, args):
        if not hasattr(s, "getText"):
            raise Fail("no text frame")
        return self.add("textframe", s)

    def m_shape_PlaceholderFormat(self, s, how, args):
        if TYPES.get(s.getShapeType(), (1, 0))[0] != 14:
            raise Fail("no placeholder")
        return self.add("placeholder", s)

    def m_placeholder_Type(self, s, how, args):
        return {"t": "i4", "v": TYPES[s.getShapeType()][1]}

    def m_shape_AutoShapeType(self, s, how, args):
        kinds = {"com.sun.star.drawing.RectangleShape": 1, "com.sun.star.drawing.EllipseShape": 9}
        if s.getShapeType() not in kinds:
            raise Missing()
        return {"t": "i4", "v": kinds[s.getShapeType()]}

    def m_shape_Fill(self, s, how, args):
        if not hasattr(s, "FillStyle"):
            raise Fail("no fill")
        return self.add("fillformat", s)

    def m_fillformat_Type(self, s, how, args):
        style = s.FillStyle.value
        kinds = {"SOLID": 1, "GRADIENT": 3, "BITMAP": 6, "HATCH": 2}
        return {"t": "i4", "v": kinds.get(style, -2)}

    def m_fillformat_Visible(self, s, how, args):
        return {"t": "i4", "v": 0 if s.FillStyle.value == "NONE" else -1}

    def m_fillformat_ForeColor(self, s, how, args):
        return self.add("colorformat", s.FillColor)

    def m_fillformat_Transparency(self, s, how, args):
        return {"t": "r4", "v": s.FillTransparence / 100.0}

    def m_colorformat_RGB(self, color, how, args):
        rgb = color & 0xFFFFFF
        return {"t": "i4", "v": (rgb >> 16) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16)}

    def m_colorformat_Type(self, color, how, args):
        return {"t": "i4", "v": 1}

    def m_textframe_HasText(self, s, how, args):
        return {"t": "i4", "v": -1 if s.getString() else 0}

    def m_textframe_TextRange(self, s, how, args):
        return self.add("textrange", s)

    def m_textrange_Text(self, s, how, args):
        return {"t": "bstr", "v": s.getString().replace("\n", "\r")}

    def m_textrange_Length(self, s, how, args):
        return {"t": "i4", "v": len(s.getString())}

    def handle(self, req):
        if "r" in req:
            if req["r"] != 1:
                self.objects.pop(req["r"], None)
            return {"t": "empty"}
        entry = self.objects.get(req.get("o"))
        if entry is None:
            return {"e": "fail", "m": "no such object"}
        kind, obj = entry
        try:
            return self.call(kind, obj, req.get("n", ""), req.get("k", "g"), req.get("a", []))
        except Missing:
            return {"e": "member"}
        except Fail as f:
            return {"e": "fail", "m": str(f)}
        except Exception as x:  # the office's own errors come back as failed calls
            return {"e": "fail", "m": type(x).__name__}


def main():
    if len(sys.argv) < 2:
        sys.stdout.write(json.dumps({"e": "fail", "m": "profile folder"}) + "\n")
        return 2
    try:
        office = Office(sys.argv[1])
    except Exception as x:
        sys.stdout.write(json.dumps({"e": "fail", "m": str(x)}) + "\n")
        sys.stdout.flush()
        return 1
    try:
        sys.stdout.write(json.dumps({"t": "i4", "v": office.proc.pid}) + "\n")
        sys.stdout.flush()
        for line in sys.stdin:
            try:
                req = json.loads(line)
            except ValueError:
                req = None
            if not isinstance(req, dict):
                answer = {"e": "fail", "m": "bad request"}
            elif req.get("q"):
                break
            else:
                answer = office.handle(req)
            sys.stdout.write(json.dumps(answer) + "\n")
            sys.stdout.flush()
    finally:
        office.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
