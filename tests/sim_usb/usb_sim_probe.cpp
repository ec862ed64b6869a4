// A second host process: opens the emulated board, reads one endpoint and prints the answer's data
// bytes in hex. The tests run it to see what a board looks like to a program started later.
//   usb_sim_probe LIBRARY ENDPOINT_ID SIZE TRAILER
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>

struct libusb_context;
struct libusb_device_handle;

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: usb_sim_probe LIBRARY ENDPOINT_ID SIZE TRAILER\n");
        return 2;
    }
    void *library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "cannot load %s\n", argv[1]);
        return 2;
    }
    auto init = reinterpret_cast<int (*)(libusb_context **)>(dlsym(library, "libusb_init"));
    auto open = reinterpret_cast<libusb_device_handle *(*)(libusb_context *, uint16_t, uint16_t)>(
        dlsym(library, "libusb_open_device_with_vid_pid"));
    auto claim = reinterpret_cast<int (*)(libusb_device_handle *, int)>(dlsym(library, "libusb_claim_interface"));
    auto bulk = reinterpret_cast<int (*)(libusb_device_handle *, unsigned char, unsigned char *, int, int *, unsigned int)>(
        dlsym(library, "libusb_bulk_transfer"));
    // Exit code 2 covers usage, loading and missing symbols, 3 a board that cannot be opened or
    // claimed, and 4 and 5 failed transfers, so a calling test can tell where it stopped.
    if (!init || !open || !claim || !bulk)
        return 2;

    // strtoul with base 0 accepts decimal, 0x hex or leading-0 octal; bit 15 is always set so the
    // board answers, e.g. id 2 becomes 0x8002.
    const auto id = static_cast<uint16_t>(std::strtoul(argv[2], nullptr, 0) | 0x8000);
    const auto size = static_cast<uint16_t>(std::strtoul(argv[3], nullptr, 0));
    const auto trailer = static_cast<uint16_t>(std::strtoul(argv[4], nullptr, 0));

    libusb_context *context = nullptr;
    init(&context);
    libusb_device_handle *handle = open(context, 0x1209, 0x0D32);
    if (!handle || claim(handle, 2) != 0) {
        std::fprintf(stderr, "no board\n");
        return 3;
    }
    // Eight bytes with no payload: the fixed sequence 0x81, then id, size and trailer, each u16
    // little-endian; with the wrong trailer the board drops the request and the receive below
    // fails with exit code 5.
    unsigned char request[8] = {0x81, 0x00, static_cast<unsigned char>(id), static_cast<unsigned char>(id >> 8),
                                static_cast<unsigned char>(size), static_cast<unsigned char>(size >> 8),
                                static_cast<unsigned char>(trailer), static_cast<unsigned char>(trailer >> 8)};
    int transferred = 0;
    if (bulk(handle, 0x03, request, sizeof request, &transferred, 1000) != 0)
        return 4;
    unsigned char answer[64] = {};
    // An answer shorter than the two-byte sequence echo counts as failure; only the bytes after
    // the echo are printed, two hex digits each.
    if (bulk(handle, 0x83, answer, sizeof answer, &transferred, 1000) != 0 || transferred < 2)
        return 5;
    for (int i = 2; i < transferred; ++i)
        std::printf("%02x", answer[i]);
    std::printf("\n");
    return 0;
}
