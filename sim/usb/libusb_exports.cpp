// The seven libusb-1.0 entry points the program resolves by name. They only forward to the bus;
// nothing may escape them as a C++ exception, since the caller is C.
#include "libusb_api.h"
#include "usb_bus.h"

// Where the real header is installed, the compiler checks that the declarations above match it:
// a C function declared twice with different types is an error.
#if __has_include(<libusb-1.0/libusb.h>)
#include <libusb-1.0/libusb.h>
#endif

#include <new>

using rv::usbsim::UsbBus;

extern "C" {

int libusb_init(libusb_context **ctx)
{
    try {
        return UsbBus::instance().init(ctx);
    } catch (...) {
        return rv::usbsim::UsbErrorNoMem;
    }
}

libusb_device_handle *libusb_open_device_with_vid_pid(libusb_context *, uint16_t vendor_id, uint16_t product_id)
{
    try {
        return UsbBus::instance().open(vendor_id, product_id);
    } catch (...) {
        return nullptr;
    }
}

int libusb_claim_interface(libusb_device_handle *dev_handle, int interface_number)
{
    try {
        return UsbBus::instance().claim(dev_handle, interface_number);
    } catch (...) {
        return rv::usbsim::UsbErrorOther;
    }
}

int libusb_release_interface(libusb_device_handle *dev_handle, int interface_number)
{
    try {
        return UsbBus::instance().release(dev_handle, interface_number);
    } catch (...) {
        return rv::usbsim::UsbErrorOther;
    }
}

void libusb_close(libusb_device_handle *dev_handle)
{
    try {
        UsbBus::instance().close(dev_handle);
    } catch (...) {
    }
}

int libusb_bulk_transfer(libusb_device_handle *dev_handle, unsigned char endpoint, unsigned char *data,
                         int length, int *actual_length, unsigned int timeout)
{
    try {
        return UsbBus::instance().bulkTransfer(dev_handle, endpoint, data, length, actual_length, timeout);
    } catch (...) {
        return rv::usbsim::UsbErrorOther;
    }
}

const char *libusb_error_name(int errcode)
{
    switch (errcode) {
    case rv::usbsim::UsbSuccess: return "LIBUSB_SUCCESS";
    case rv::usbsim::UsbErrorIo: return "LIBUSB_ERROR_IO";
    case rv::usbsim::UsbErrorInvalidParam: return "LIBUSB_ERROR_INVALID_PARAM";
    case rv::usbsim::UsbErrorAccess: return "LIBUSB_ERROR_ACCESS";
    case rv::usbsim::UsbErrorNoDevice: return "LIBUSB_ERROR_NO_DEVICE";
    case rv::usbsim::UsbErrorNotFound: return "LIBUSB_ERROR_NOT_FOUND";
    case rv::usbsim::UsbErrorBusy: return "LIBUSB_ERROR_BUSY";
    case rv::usbsim::UsbErrorTimeout: return "LIBUSB_ERROR_TIMEOUT";
    case rv::usbsim::UsbErrorOverflow: return "LIBUSB_ERROR_OVERFLOW";
    case rv::usbsim::UsbErrorPipe: return "LIBUSB_ERROR_PIPE";
    case rv::usbsim::UsbErrorInterrupted: return "LIBUSB_ERROR_INTERRUPTED";
    case rv::usbsim::UsbErrorNoMem: return "LIBUSB_ERROR_NO_MEM";
    case rv::usbsim::UsbErrorNotSupported: return "LIBUSB_ERROR_NOT_SUPPORTED";
    case rv::usbsim::UsbErrorOther: return "LIBUSB_ERROR_OTHER";
    default: return "**UNKNOWN**";
    }
}

} // extern "C"
