/* The least a program can do to stream frames to the panel: libusb-1.0 and
 * nothing else, no library of ours. It is the yardstick the library's own
 * stream is measured against on the same kernel stack and the same panel.
 *
 *   bare_stream FRAMES BYTES [--report HIDRAW] [--in-flight N]
 *
 * Sends FRAMES frames of BYTES bytes each, every frame one bulk transfer to
 * the bulk OUT endpoint of the panel's interface 1 with no zero-length
 * packet after it, and prints one line on stdout:
 *
 *   frames N seconds S fps F MBps M
 *
 * --report HIDRAW  after each frame, once its transfer has ended, writes the
 *                  65-byte 0x7F report to that hidraw node, as the library's
 *                  stream does: the same traffic the panel gets from it.
 * --in-flight N    keeps N transfers under way at once (1 by default), which
 *                  no panel protocol allows with the report; it shows what
 *                  the kernel stack alone carries. Not with --report.
 *
 * The frames hold the same pattern as the real-stack tests' frames. The
 * clock runs from the first transfer's start to the last one's end. */
#include <errno.h>
#include <fcntl.h>
#include <libusb.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

enum { kVendorId = 0x0B05, kProductId = 0x1988, kFrameInterface = 1, kReportBytes = 65 };
enum { kDistinctFrames = 4, kMostInFlight = 8, kTimeoutMs = 5000 };

struct Queue {
  int started; /* transfers submitted so far */
  int ended;   /* transfers that ended whole */
  int failed;  /* a transfer ended otherwise: the run stops */
  int in_flight;
  int frames;
  int length;
  unsigned char* frames_bytes[kDistinctFrames];
};

static double Now(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

static int Usage(void) {
  fprintf(stderr, "usage: bare_stream FRAMES BYTES [--report HIDRAW] [--in-flight N]\n");
  return 2;
}

/* The address of the first bulk OUT endpoint of the frame interface, or 0. */
static unsigned char FrameEndpoint(libusb_device_handle* handle) {
  struct libusb_config_descriptor* config = NULL;
  unsigned char address = 0;
  if (libusb_get_active_config_descriptor(libusb_get_device(handle), &config) != 0) return 0;
  for (int i = 0; i < config->bNumInterfaces && address == 0; ++i) {
    const struct libusb_interface_descriptor* setting = &config->interface[i].altsetting[0];
    if (setting->bInterfaceNumber != kFrameInterface) continue;
    for (int e = 0; e < setting->bNumEndpoints; ++e) {
      const struct libusb_endpoint_descriptor* endpoint = &setting->endpoint[e];
      if ((endpoint->bEndpointAddress & LIBUSB_ENDPOINT_IN) == 0 &&
          (endpoint->bmAttributes & 0x3) == LIBUSB_TRANSFER_TYPE_BULK) {
        address = endpoint->bEndpointAddress;
        break;
      }
    }
  }
  libusb_free_config_descriptor(config);
  return address;
}

static void LIBUSB_CALL TransferEnded(struct libusb_transfer* transfer) {
  struct Queue* queue = transfer->user_data;
  --queue->in_flight;
  if (transfer->status != LIBUSB_TRANSFER_COMPLETED || transfer->actual_length != queue->length) {
    if (!queue->failed) {
      fprintf(stderr, "bare_stream: a transfer ended with status %d after %d bytes\n",
              (int)transfer->status, transfer->actual_length);
    }
    queue->failed = 1;
    return;
  }
  ++queue->ended;
  if (queue->failed || queue->started == queue->frames) return;
  transfer->buffer = queue->frames_bytes[queue->started % kDistinctFrames];
  if (libusb_submit_transfer(transfer) != 0) {
    queue->failed = 1;
    return;
  }
  ++queue->started;
  ++queue->in_flight;
}

/* Frames one after another, each followed by the report when one is asked
 * for. Returns 0 when every frame went out whole. */
static int SendOneAtATime(libusb_device_handle* handle, unsigned char endpoint, struct Queue* queue,
                          int report_fd) {
  unsigned char report[kReportBytes] = {0xEC, 0x7F, 0x03, 0x00, 0x84, 0x03};
  for (int i = 0; i < queue->frames; ++i) {
    int sent = 0;
    const int result =
        libusb_bulk_transfer(handle, endpoint, queue->frames_bytes[i % kDistinctFrames],
                             queue->length, &sent, kTimeoutMs);
    if (result != 0 || sent != queue->length) {
      fprintf(stderr, "bare_stream: frame %d: %s after %d bytes\n", i, libusb_error_name(result),
              sent);
      return 1;
    }
    if (report_fd >= 0 && write(report_fd, report, sizeof report) != (ssize_t)sizeof report) {
      fprintf(stderr, "bare_stream: report %d: %s\n", i, strerror(errno));
      return 1;
    }
  }
  return 0;
}

/* Frames with `depth` transfers under way at once. Every transfer has ended
 * when it returns, so that none outlives its buffer. */
static int SendQueued(libusb_context* context, libusb_device_handle* handle, unsigned char endpoint,
                      struct Queue* queue, int depth) {
  struct libusb_transfer* transfers[kMostInFlight] = {0};
  for (int t = 0; t < depth && !queue->failed; ++t) {
    transfers[t] = libusb_alloc_transfer(0);
    if (transfers[t] == NULL) queue->failed = 1;
  }
  for (int t = 0; t < depth && t < queue->frames && !queue->failed; ++t) {
    libusb_fill_bulk_transfer(transfers[t], handle, endpoint,
                              queue->frames_bytes[t % kDistinctFrames], queue->length,
                              TransferEnded, queue, kTimeoutMs);
    if (libusb_submit_transfer(transfers[t]) != 0) {
      queue->failed = 1;
    } else {
      ++queue->started;
      ++queue->in_flight;
    }
  }
  int cancelled = 0;
  while (queue->in_flight > 0) {
    if (queue->failed && !cancelled) {
      for (int t = 0; t < depth; ++t) {
        if (transfers[t] != NULL) libusb_cancel_transfer(transfers[t]);
      }
      cancelled = 1;
    }
    /* A transfer ends within its timeout, so this loop ends too. */
    libusb_handle_events(context);
  }
  for (int t = 0; t < depth; ++t) {
    if (transfers[t] != NULL) libusb_free_transfer(transfers[t]);
  }
  return queue->failed || queue->ended != queue->frames;
}

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  struct Queue queue = {0};
  queue.frames = atoi(argv[1]);
  queue.length = atoi(argv[2]);
  const char* report_path = NULL;
  int depth = 1;
  for (int i = 3; i < argc; ++i) {
    if (strcmp(argv[i], "--report") == 0 && i + 1 < argc) {
      report_path = argv[++i];
    } else if (strcmp(argv[i], "--in-flight") == 0 && i + 1 < argc) {
      depth = atoi(argv[++i]);
    } else {
      return Usage();
    }
  }
  if (queue.frames < 1 || queue.length < 1 || depth < 1 || depth > kMostInFlight ||
      (report_path != NULL && depth != 1)) {
    return Usage();
  }

  for (int f = 0; f < kDistinctFrames; ++f) {
    queue.frames_bytes[f] = malloc((size_t)queue.length);
    if (queue.frames_bytes[f] == NULL) return 1;
    for (int i = 0; i < queue.length; ++i) {
      queue.frames_bytes[f][i] = (unsigned char)(f + i * 7 + (i >> 9));
    }
  }
  int report_fd = -1;
  if (report_path != NULL && (report_fd = open(report_path, O_WRONLY)) < 0) {
    fprintf(stderr, "bare_stream: %s: %s\n", report_path, strerror(errno));
    return 1;
  }
  libusb_context* context = NULL;
  if (libusb_init(&context) != 0) {
    fprintf(stderr, "bare_stream: libusb_init failed\n");
    return 1;
  }
  int status = 1;
  libusb_device_handle* handle = libusb_open_device_with_vid_pid(context, kVendorId, kProductId);
  if (handle == NULL) {
    fprintf(stderr, "bare_stream: no panel %04x:%04x to open\n", kVendorId, kProductId);
  } else if (libusb_claim_interface(handle, kFrameInterface) != 0) {
    fprintf(stderr, "bare_stream: cannot claim interface %d\n", kFrameInterface);
  } else {
    const unsigned char endpoint = FrameEndpoint(handle);
    if (endpoint == 0) {
      fprintf(stderr, "bare_stream: interface %d has no bulk OUT endpoint\n", kFrameInterface);
    } else {
      const double start = Now();
      status = depth == 1 ? SendOneAtATime(handle, endpoint, &queue, report_fd)
                          : SendQueued(context, handle, endpoint, &queue, depth);
      const double seconds = Now() - start;
      if (status == 0) {
        printf("frames %d seconds %.4f fps %.2f MBps %.2f\n", queue.frames, seconds,
               queue.frames / seconds, (double)queue.frames * queue.length / seconds / 1e6);
      }
    }
    libusb_release_interface(handle, kFrameInterface);
  }
  if (handle != NULL) libusb_close(handle);
  libusb_exit(context);
  if (report_fd >= 0) close(report_fd);
  for (int f = 0; f < kDistinctFrames; ++f) free(queue.frames_bytes[f]);
  return status;
}
