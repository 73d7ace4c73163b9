#pragma once
// The PowerShell scripts the product runs, whole: each is passed as one
// argument after -Command. They are fixed texts; what varies reaches them
// through the environment (the headset's name and address) or, for the
// brightness level, as a number written between the two halves.
#include <string_view>

namespace tarnel::platform::scripts {

// Prints the active panel's brightness in percent.
inline constexpr std::string_view kBrightnessRead =
    "$ErrorActionPreference='Stop'; $ProgressPreference='SilentlyContinue'; $m = @(Get-CimInstance -Namespace "
    "root/wmi -ClassName WmiMonitorBrightness); if ($m.Count -eq 0) { throw 'WmiMonitorBrightness kosong (bukan "
    "panel internal / driver tidak mendukung)' }; $a = $m | Where-Object { $_.Active } | Select-Object -First 1; "
    "if (-not $a) { $a = $m[0] }; $a.CurrentBrightness";

// kBrightnessSetHead, the level in decimal, kBrightnessSetTail.
inline constexpr std::string_view kBrightnessSetHead =
    "$ErrorActionPreference='Stop'; $m = @(Get-CimInstance -Namespace root/wmi -ClassName "
    "WmiMonitorBrightnessMethods); if ($m.Count -eq 0) { throw 'WmiMonitorBrightnessMethods kosong' }; $t = @($m "
    "| Where-Object { $_.Active }); if ($t.Count -eq 0) { $t = $m }; $t | ForEach-Object { Invoke-CimMethod "
    "-InputObject $_ -MethodName WmiSetBrightness -Arguments @{ Timeout = 1; Brightness = [byte]";
inline constexpr std::string_view kBrightnessSetTail = " } | Out-Null }";

// Prints a Bluetooth device's battery level from its plug-and-play property,
// found by TARNEL_BT_ADDR in the instance id, else by TARNEL_BT_NAME as the
// prefix of the device name. The name is escaped for WQL: backslash and the
// LIKE wildcards % _ [ become literal, and quotes are doubled, so one
// headset's name cannot match another's.
inline constexpr std::string_view kHeadsetBattery =
    "$a = $env:TARNEL_BT_ADDR; $n = $env:TARNEL_BT_NAME; $q = [string][char]39; $k = "
    "'{104EA319-6EE2-4701-BD47-8DDBF425BBE5} 2'; $filters = @(); if ($a) { $filters += ('PNPDeviceID LIKE ' + $q "
    "+ 'BTH%' + $a + '%' + $q) }; if ($n) { $nn = $n.Replace('\\', '\\\\').Replace('[', '[[]').Replace('%', "
    "'[%]').Replace('_', '[_]').Replace($q, $q + $q); $filters += ('PNPDeviceID LIKE ' + $q + 'BTH%' + $q + ' AND "
    "Name LIKE ' + $q + $nn + '%' + $q) }; foreach ($f in $filters) { foreach ($d in @(Get-CimInstance "
    "-ClassName Win32_PnPEntity -Filter $f -ErrorAction SilentlyContinue)) { $p = Get-PnpDeviceProperty "
    "-InstanceId $d.PNPDeviceID -KeyName $k -ErrorAction SilentlyContinue; if ($p -and $p.Type -ne 'Empty' -and "
    "$null -ne $p.Data) { [int]$p.Data; exit } } }";

}  // namespace tarnel::platform::scripts
