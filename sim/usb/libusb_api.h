#pragma once
// The slice of the libusb-1.0 C interface that Rotavisor uses, declared here so the emulated device
// can stand in for the real library: same names, same C linkage, same argument types. Only these
// seven functions are exported from the shared library.

#include <cstdint>

#define RV_USBSIM_EXPORT __attribute__((visibility("default")))

// Opaque to callers, exactly as in libusb; the definitions live in libusb_exports.cpp.
struct libusb_context;
struct libusb_device_handle;

extern "C" {
RV_USBSIM_EXPORT int libusb_init(libusb_context **ctx);
RV_USBSIM_EXPORT libusb_device_handle *libusb_open_device_with_vid_pid(libusb_context *ctx,
                                                                       uint16_t vendor_id,
                                                                       uint16_t product_id);
RV_USBSIM_EXPORT int libusb_claim_interface(libusb_device_handle *dev_handle, int interface_number);
RV_USBSIM_EXPORT int libusb_release_interface(libusb_device_handle *dev_handle, int interface_number);
RV_USBSIM_EXPORT void libusb_close(libusb_device_handle *dev_handle);
RV_USBSIM_EXPORT int libusb_bulk_transfer(libusb_device_handle *dev_handle, unsigned char endpoint,
                                          unsigned char *data, int length, int *actual_length,
                                          unsigned int timeout);
RV_USBSIM_EXPORT const char *libusb_error_name(int errcode);
}

namespace rv::usbsim {

// libusb's return codes, under our own names so this header can sit beside the real libusb.h.
enum UsbResult : int {
    UsbSuccess = 0,
    UsbErrorIo = -1,
    UsbErrorInvalidParam = -2,
    UsbErrorAccess = -3,
    UsbErrorNoDevice = -4,
    UsbErrorNotFound = -5,
    UsbErrorBusy = -6,
    UsbErrorTimeout = -7,
    UsbErrorOverflow = -8,
    UsbErrorPipe = -9,
    UsbErrorInterrupted = -10,
    UsbErrorNoMem = -11,
    UsbErrorNotSupported = -12,
    UsbErrorOther = -99,
};

} // namespace rv::usbsim
