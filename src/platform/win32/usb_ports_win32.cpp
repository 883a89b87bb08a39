// USB serial adapters for the port search: every present device of the
// "Ports" class whose instance lives on a USB bus (USB\ or FTDIBUS\), listed
// by its COM name, which Windows keeps for the adapter across re-plugs. An
// adapter held by another program is left out, as in the COM search.
#include <windows.h>
#include <devguid.h>
#include <setupapi.h>

#include <string>

#include "platform/serial_port.h"
#include "platform/win32/serial_probe_win32.h"
#include "platform/win32/wide_text.h"

namespace qb::platform {
namespace {

bool OnUsbBus(const std::wstring& instanceId) {
    return instanceId.rfind(L"USB\\", 0) == 0 || instanceId.rfind(L"FTDIBUS\\", 0) == 0;
}

std::wstring PortNameOf(HDEVINFO devices, SP_DEVINFO_DATA& device) {
    HKEY key = SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) return {};
    wchar_t value[64] = {};
    DWORD size = sizeof(value) - sizeof(wchar_t);
    DWORD type = 0;
    const LONG rc = RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_SZ) return {};
    return value;
}

}  // namespace

void ListUsbSerialPorts(std::vector<std::string>& list) {
    HDEVINFO devices = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE) return;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof(device);
    for (DWORD i = 0; SetupDiEnumDeviceInfo(devices, i, &device); ++i) {
        wchar_t instanceId[512];
        if (!SetupDiGetDeviceInstanceIdW(devices, &device, instanceId, static_cast<DWORD>(std::size(instanceId)),
                                         nullptr) ||
            !OnUsbBus(instanceId)) {
            continue;
        }
        const std::wstring port = PortNameOf(devices, device);
        if (port.rfind(L"COM", 0) != 0) continue;
        const std::string name = win32::Narrow(port);
        if (win32::PortaDisponivel(name)) list.push_back(name);
    }
    SetupDiDestroyDeviceInfoList(devices);
}

}  // namespace qb::platform
