// A stand-in libusb built as its own shared library, for the library search and for the
// production device adapter: it exports the seven functions the program loads, behaves as one
// attached device 1209:0D32 that answers every read with the sequence echo and the single 1.5,
// and keeps a journal of the calls it received (read through rv_probe_journal).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

// libusb's own opaque struct names: callers hold function pointers typed with them.
struct libusb_context
{
};
struct libusb_device_handle
{
};

namespace {

using Context = libusb_context;
using Handle = libusb_device_handle;

Context g_context;
Handle g_handle;
std::string g_journal;
unsigned char g_lastSeq[2] = {0, 0};

void note(const std::string &entry)
{
    if (!g_journal.empty())
        g_journal += ';';
    g_journal += entry;
}

std::string hex(unsigned value, int width)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", width, value);
    return text;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int libusb_init(Context **context)
{
    note("init");
    *context = &g_context;
    return 0;
}

__attribute__((visibility("default"))) Handle *libusb_open_device_with_vid_pid(Context *context, std::uint16_t vendor,
                                                                               std::uint16_t product)
{
    note(std::string("open ") + (context == &g_context ? "ctx " : "no-ctx ") + hex(vendor, 4) + ":" + hex(product, 4));
    return vendor == 0x1209 && product == 0x0D32 ? &g_handle : nullptr;
}

__attribute__((visibility("default"))) int libusb_claim_interface(Handle *, int number)
{
    note("claim " + std::to_string(number));
    return 0;
}

__attribute__((visibility("default"))) int libusb_release_interface(Handle *, int number)
{
    note("release " + std::to_string(number));
    return 0;
}

__attribute__((visibility("default"))) void libusb_close(Handle *)
{
    note("close");
}

__attribute__((visibility("default"))) int libusb_bulk_transfer(Handle *, unsigned char endpoint, unsigned char *data,
                                                                int length, int *transferred, unsigned int timeout)
{
    note("bulk " + hex(endpoint, 2) + " len=" + std::to_string(length) + " timeout=" + std::to_string(timeout));
    if (!(endpoint & 0x80)) {
        if (length >= 2)
            std::memcpy(g_lastSeq, data, 2);
        *transferred = length;
        return 0;
    }
    const unsigned char answer[] = {g_lastSeq[0], g_lastSeq[1], 0x00, 0x00, 0xC0, 0x3F};
    const int n = length < static_cast<int>(sizeof answer) ? length : static_cast<int>(sizeof answer);
    std::memcpy(data, answer, static_cast<std::size_t>(n));
    *transferred = n;
    return 0;
}

__attribute__((visibility("default"))) const char *libusb_error_name(int)
{
    return "PROBE_ERROR";
}

__attribute__((visibility("default"))) const char *rv_probe_journal()
{
    return g_journal.c_str();
}

} // extern "C"
