/* tevlcd: drives the colour LCD panel of a liquid CPU cooler.
 *
 * Three functions with C linkage and the default C calling convention. They
 * return no error codes; what goes wrong is written to the debug output. The
 * host calls into the library from one thread at a time.
 */
#ifndef TEVLCD_H
#define TEVLCD_H

#include <stdint.h>

#if defined(_WIN32)
#if defined(TEVLCD_BUILDING)
#define TEVLCD_API __declspec(dllexport)
#else
#define TEVLCD_API __declspec(dllimport)
#endif
#else
#define TEVLCD_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
class TiXmlDocument;
extern "C" {
#else
typedef struct TiXmlDocument TiXmlDocument;
#endif

/* Index with which UpdatePanelFromBuffer addresses every attached panel. */
#define TEVLCD_ALL_PANELS 255

/* The number of attached panels, 0 when there is none. Also writes the
 * firmware version of the first panel to the debug output. */
TEVLCD_API int32_t CheckNumberOfSupportedDevices(void);

/* Appends to the host's TinyXML document a declaration and a "root" element
 * with one "device" element per attached panel. The host and the library must
 * be built against one and the same TinyXML, and the library must stay loaded
 * while the document holds the nodes it created. */
TEVLCD_API void GetLCDCapability(TiXmlDocument* doc);

/* Uploads `length` bytes of frame data to the panel at `index`, or to every
 * panel with TEVLCD_ALL_PANELS. The bytes are passed on unchanged; for the
 * one supported model a frame is 320 x 240 pixels, three bytes each, red
 * first, rows top to bottom. The buffer is only read during the call. */
TEVLCD_API void UpdatePanelFromBuffer(int32_t index, const uint8_t* buffer, int32_t length);

#ifdef __cplusplus
}
#endif

#endif /* TEVLCD_H */
