/* tevlcd: drives the colour LCD panel of a liquid CPU cooler.
 *
 * Functions with C linkage and the default C calling convention. The first
 * three return no error codes; what goes wrong is written to the debug
 * output. The stream functions, for live frames, return a result. Every
 * function may be called from any thread: one library-wide lock serialises
 * them, so a call waits while another thread's call is in the library.
 *
 * A call made on a thread that is inside the library already (from a hook on
 * the debug output, say) does not wait for itself: it does nothing and
 * returns at once with its failure result. CheckNumberOfSupportedDevices
 * returns 0, GetLCDCapability appends nothing, UpdatePanelFromBuffer sends
 * nothing and writes "[DADOZI][dll] Index Failed" (once: a call made again
 * from the hook that this message reaches writes nothing), and the stream
 * functions and GetPanelInfo return TEVLCD_ERROR_REENTERED.
 */
#ifndef TEVLCD_H
#define TEVLCD_H

/* The library's version. The build reads it from here: these three lines are
 * the one place where it is written. */
#define TEVLCD_VERSION_MAJOR 0
#define TEVLCD_VERSION_MINOR 2
#define TEVLCD_VERSION_PATCH 0

#define TEVLCD_STRINGIFY_(x) #x
#define TEVLCD_STRINGIFY(x) TEVLCD_STRINGIFY_(x)
/* "MAJOR.MINOR.PATCH", for instance "0.2.0". */
#define TEVLCD_VERSION_STRING            \
  TEVLCD_STRINGIFY(TEVLCD_VERSION_MAJOR) \
  "." TEVLCD_STRINGIFY(TEVLCD_VERSION_MINOR) "." TEVLCD_STRINGIFY(TEVLCD_VERSION_PATCH)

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
/* The library keeps at most this many panels: indexes 0 to 49. */
#define TEVLCD_MAX_PANELS 50

/* The number of attached panels, 0 when there is none. Also writes the
 * firmware version of the first panel to the debug output. */
TEVLCD_API int32_t CheckNumberOfSupportedDevices(void);

/* Appends to the host's TinyXML document a declaration and a "root" element
 * with one "device" element per attached panel. The host and the library must
 * be built against one and the same TinyXML, and the library must stay loaded
 * while the document holds the nodes it created. */
TEVLCD_API void GetLCDCapability(TiXmlDocument* doc);

/* Uploads `length` bytes of frame data to the panel at `index`, or to every
 * panel with TEVLCD_ALL_PANELS. The bytes are passed on unchanged: the
 * library checks neither their count nor their order. The one supported
 * model expects 320 x 240 pixels, three bytes each, red first, rows top to
 * bottom. The buffer is only read during the call. */
TEVLCD_API void UpdatePanelFromBuffer(int32_t index, const uint8_t* buffer, int32_t length);

/* Streams: live frames at the speed of the USB link. A stream holds a
 * panel's interfaces open between frames, so that a frame costs one bulk
 * transfer and one 0x7F report, with no enumeration, pause or reopening.
 * UpdatePanelFromBuffer ends every open stream before it starts; the other
 * functions leave streams alone. Unloading the library ends them too. */

/* Results of the stream functions. */
#define TEVLCD_OK 0
#define TEVLCD_ERROR_NO_SUCH_PANEL 1   /* no panel at the index, or it has no frame pipe */
#define TEVLCD_ERROR_NOT_OPEN 2        /* no stream is open at the index */
#define TEVLCD_ERROR_DEVICE_GONE 3     /* the panel was unplugged; the stream is closed */
#define TEVLCD_ERROR_TIMEOUT 4         /* the frame did not go out in time; the stream stays open */
#define TEVLCD_ERROR_BAD_ARGUMENT 5    /* an index outside 0 to 49, no bytes, or a null buffer */
#define TEVLCD_ERROR_TRANSFER_FAILED 6 /* the platform refused the frame; the stream stays open */
#define TEVLCD_ERROR_REENTERED 7       /* called from inside a library call on its thread */

/* Opens a stream to the panel at `index`: enumerates once, sends the
 * start-up sequence if the index has not had it, and keeps the panel's
 * interfaces open. A stream already open at the index is reopened. */
TEVLCD_API int32_t OpenPanelStream(int32_t index);

/* Sends one frame on the open stream at `index` in one bulk transfer, waited
 * for with a limit, then the 0x7F report. The buffer is only read during the
 * call. */
TEVLCD_API int32_t SendStreamFrame(int32_t index, const uint8_t* buffer, int32_t length);

/* One panel's frame for SendStreamFrames. */
typedef struct TevlcdStreamFrame {
  int32_t index;
  const uint8_t* buffer;
  int32_t length;
} TevlcdStreamFrame;

/* Sends a frame on each of `count` open streams in one call: every panel's
 * bulk transfer is started before any is waited for, and then every panel's
 * 0x7F report, so that panels on USB links of their own take their frames
 * in the time that one takes. `results[i]` receives the result of
 * `frames[i]`, as SendStreamFrame would give it, each transfer waited for
 * with the same limit; an index named a second time gets
 * TEVLCD_ERROR_BAD_ARGUMENT there and that frame is not sent. Returns
 * TEVLCD_OK when every frame went out, else the first of `results` that is
 * not TEVLCD_OK. A null `frames` or `results`, or a `count` outside 1 to
 * TEVLCD_MAX_PANELS, returns TEVLCD_ERROR_BAD_ARGUMENT and writes no result.
 * The buffers are only read during the call. */
TEVLCD_API int32_t SendStreamFrames(const TevlcdStreamFrame* frames, int32_t count,
                                    int32_t* results);

/* Closes the stream at `index` and releases what it holds. */
TEVLCD_API int32_t ClosePanelStream(int32_t index);

/* What a host needs to know about one panel, for hosts in C or any language
 * with a foreign-function interface. The caller sets `size` to
 * sizeof(TevlcdPanelInfo) before the call, so that later versions can grow
 * the struct at its end; the library fills the fields it knows and leaves any
 * bytes beyond them untouched. Text fields are NUL-terminated UTF-8; a text
 * too long for its field is cut at the last whole character that fits. */
#define TEVLCD_FORMAT_SIZE 16
#define TEVLCD_MODEL_SIZE 64
#define TEVLCD_FIRMWARE_SIZE 32
#define TEVLCD_PATH_SIZE 512

typedef struct TevlcdPanelInfo {
  uint32_t size;         /* set by the caller: sizeof(TevlcdPanelInfo) */
  int32_t width;         /* pixels */
  int32_t height;        /* pixels */
  int32_t bytesPerPixel; /* 3 for RGB888; 0 for a format of unknown size */
  /* The pixel format, as in the capability document: "RGB888". */
  char format[TEVLCD_FORMAT_SIZE];
  /* The model name, the capability document's "key". */
  char model[TEVLCD_MODEL_SIZE];
  /* The panel's answer to the version request, printable ASCII (any other
   * byte shows as '?'); empty when it gave none. */
  char firmware[TEVLCD_FIRMWARE_SIZE];
  /* The device path of the panel's HID interface. */
  char path[TEVLCD_PATH_SIZE];
} TevlcdPanelInfo;

/* Fills `info` for the panel at `index`. Enumerates the panels as the
 * other calls do (with their 100 ms pause) and asks the panel for its
 * firmware version over HID; sends no start-up sequence, writes nothing to
 * the debug output of its own, and leaves streams alone. Returns TEVLCD_OK,
 * TEVLCD_ERROR_NO_SUCH_PANEL when no panel is at the index,
 * TEVLCD_ERROR_BAD_ARGUMENT for an index outside 0 to 49, a null `info` or a
 * `size` smaller than this version's struct, or TEVLCD_ERROR_REENTERED (then
 * nothing is written). */
TEVLCD_API int32_t GetPanelInfo(int32_t index, TevlcdPanelInfo* info);

#ifdef __cplusplus
}
#endif

#endif /* TEVLCD_H */
