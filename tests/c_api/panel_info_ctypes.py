#!/usr/bin/env python3
"""GetPanelInfo from Python's ctypes, as a host in Python would call it,
against two simulated panels.

    panel_info_ctypes.py HELPER_MODULE SIMULATED_LIBRARY
"""
import ctypes
import sys

TEVLCD_OK = 0
TEVLCD_ERROR_NO_SUCH_PANEL = 1
TEVLCD_ERROR_BAD_ARGUMENT = 5


class TevlcdPanelInfo(ctypes.Structure):
    _fields_ = [
        ("size", ctypes.c_uint32),
        ("width", ctypes.c_int32),
        ("height", ctypes.c_int32),
        ("bytesPerPixel", ctypes.c_int32),
        ("format", ctypes.c_char * 16),
        ("model", ctypes.c_char * 64),
        ("firmware", ctypes.c_char * 32),
        ("path", ctypes.c_char * 512),
    ]


def main(helper_path, library_path):
    failures = []

    def check(condition, what):
        print(("ok     " if condition else "FAILED ") + what)
        if not condition:
            failures.append(what)

    helper = ctypes.CDLL(helper_path)
    helper.TevlcdTestPanelInfoSize.restype = ctypes.c_size_t
    helper.TevlcdTestPanelInfoOffsetOfPath.restype = ctypes.c_size_t
    check(helper.TevlcdTestPanelInfoSize() == ctypes.sizeof(TevlcdPanelInfo),
          "the C compiler and ctypes agree on the struct's size")
    check(helper.TevlcdTestPanelInfoOffsetOfPath() == TevlcdPanelInfo.path.offset,
          "and on where the path lies")

    helper.TevlcdTestAttachPanels(2)
    library = ctypes.CDLL(library_path)
    get_panel_info = library.GetPanelInfo
    get_panel_info.argtypes = [ctypes.c_int32, ctypes.POINTER(TevlcdPanelInfo)]
    get_panel_info.restype = ctypes.c_int32

    for index in (0, 1):
        info = TevlcdPanelInfo(size=ctypes.sizeof(TevlcdPanelInfo))
        result = get_panel_info(index, ctypes.byref(info))
        check(result == TEVLCD_OK, f"panel {index}: TEVLCD_OK (got {result})")
        check((info.width, info.height, info.bytesPerPixel) == (320, 240, 3),
              f"panel {index}: 320 x 240, 3 bytes a pixel "
              f"(got {info.width} x {info.height}, {info.bytesPerPixel})")
        check(info.format == b"RGB888", f"panel {index}: RGB888 (got {info.format!r})")
        check(info.firmware == b"1.02", f"panel {index}: firmware 1.02 (got {info.firmware!r})")
        check(len(info.model) > 0 and len(info.path) > 0,
              f"panel {index}: a model and a path ({info.model!r}, {info.path!r})")

    info = TevlcdPanelInfo(size=ctypes.sizeof(TevlcdPanelInfo))
    result = get_panel_info(2, ctypes.byref(info))
    check(result == TEVLCD_ERROR_NO_SUCH_PANEL, f"panel 2: no such panel (got {result})")
    info.size = 4
    result = get_panel_info(0, ctypes.byref(info))
    check(result == TEVLCD_ERROR_BAD_ARGUMENT, f"a size of 4: bad argument (got {result})")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
