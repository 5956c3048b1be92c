/* The public header compiled as C11: its declarations are valid C, and the
 * struct's layout is the one a C compiler gives it, which Python compares
 * with its own. */
#include "tevlcd.h"

#include <stddef.h>

_Static_assert(offsetof(TevlcdPanelInfo, size) == 0, "the size comes first");

size_t TevlcdTestPanelInfoSize(void);
size_t TevlcdTestPanelInfoOffsetOfPath(void);

size_t TevlcdTestPanelInfoSize(void) { return sizeof(TevlcdPanelInfo); }
size_t TevlcdTestPanelInfoOffsetOfPath(void) { return offsetof(TevlcdPanelInfo, path); }

/* Every exported function has the type a C host expects. */
#define HAS_TYPE(function, type) _Generic(&function, type : 1, default : 0)
_Static_assert(HAS_TYPE(CheckNumberOfSupportedDevices, int32_t (*)(void)), "count");
_Static_assert(HAS_TYPE(GetLCDCapability, void (*)(TiXmlDocument*)), "capability");
_Static_assert(HAS_TYPE(UpdatePanelFromBuffer, void (*)(int32_t, const uint8_t*, int32_t)),
               "update");
_Static_assert(HAS_TYPE(OpenPanelStream, int32_t (*)(int32_t)), "open");
_Static_assert(HAS_TYPE(SendStreamFrame, int32_t (*)(int32_t, const uint8_t*, int32_t)), "send");
_Static_assert(HAS_TYPE(SendStreamFrames,
                        int32_t (*)(const TevlcdStreamFrame*, int32_t, int32_t*)),
               "send several");
_Static_assert(HAS_TYPE(ClosePanelStream, int32_t (*)(int32_t)), "close");
_Static_assert(HAS_TYPE(GetPanelInfo, int32_t (*)(int32_t, TevlcdPanelInfo*)), "panel info");
