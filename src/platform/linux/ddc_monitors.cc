/*
 * Reads and sets the brightness of external monitors over DDC/CI through libddcutil. enumerate()
 * replaces the detected list and hands out positions in it as handles; the other calls turn a
 * handle back into an entry, so enumerate() has to come first. One mutex covers both the list and
 * the monitor traffic, so a slow monitor holds up every other caller.
 */
#include "platform/linux/ddc_monitors.h"

#include <ddcutil_c_api.h>

#include <fmt/format.h>

namespace tarnel::platform::linux_desktop {

namespace {

constexpr DDCA_Vcp_Feature_Code kBrightness = 0x10;

DDCA_Display_Info_List* as_list(void* p) { return static_cast<DDCA_Display_Info_List*>(p); }

std::string ddc_error(const char* what, DDCA_Status rc) {
  return fmt::format("{}: {} ({})", what, ddca_rc_desc(rc), rc);
}

}  // namespace

DdcMonitors::~DdcMonitors() { destroy(); }

std::vector<Hmonitor> DdcMonitors::enumerate() {
  std::lock_guard lock(mutex_);
  if (list_) ddca_free_display_info_list(as_list(list_));
  DDCA_Display_Info_List* list = nullptr;
  ddca_get_display_info_list2(false, &list);
  list_ = list;
  std::vector<Hmonitor> out;
  // Handles start at 1: entry 0 becomes handle 1, and the lookups subtract 1 again. A list that
  // stayed null gives an empty result.
  for (int i = 0; list && i < list->ct; ++i) out.push_back(Hmonitor(i + 1));
  return out;
}

Result<std::vector<PhysicalMonitor>> DdcMonitors::physical(Hmonitor monitor) {
  std::lock_guard lock(mutex_);
  auto* list = as_list(list_);
  auto index = int64_t(monitor) - 1;
  // Handle 0 becomes index -1 and fails; with two displays, handle 3 becomes index 2 and fails
  // too.
  if (!list || index < 0 || index >= list->ct) return fail("monitor DDC/CI tidak ada lagi");
  std::string name = list->info[index].model_name;
  return std::vector<PhysicalMonitor>{{PhysicalMonitorHandle(monitor), std::u16string(name.begin(), name.end())}};
}

Result<MonitorBrightness> DdcMonitors::get(PhysicalMonitorHandle monitor) {
  std::lock_guard lock(mutex_);
  auto* list = as_list(list_);
  auto index = int64_t(monitor) - 1;
  if (!list || index < 0 || index >= list->ct) return fail("monitor DDC/CI tidak ada lagi");
  DDCA_Display_Handle dh = nullptr;
  if (auto rc = ddca_open_display2(list->info[index].dref, false, &dh); rc != 0) return fail(ddc_error("open", rc));
  DDCA_Non_Table_Vcp_Value v{};
  auto rc = ddca_get_non_table_vcp_value(dh, kBrightness, &v);
  ddca_close_display(dh);
  if (rc != 0) return fail(ddc_error("VCP 0x10", rc));
  // The current and the maximum value each come as a high and a low byte: sh 0x01 and sl 0x2C make
  // 300. The minimum is fixed at 0.
  return MonitorBrightness{0, uint32_t(v.sh) << 8 | v.sl, uint32_t(v.mh) << 8 | v.ml};
}

Status DdcMonitors::set(PhysicalMonitorHandle monitor, uint32_t value) {
  std::lock_guard lock(mutex_);
  auto* list = as_list(list_);
  auto index = int64_t(monitor) - 1;
  if (!list || index < 0 || index >= list->ct) return fail("monitor DDC/CI tidak ada lagi");
  DDCA_Display_Handle dh = nullptr;
  if (auto rc = ddca_open_display2(list->info[index].dref, false, &dh); rc != 0) return fail(ddc_error("open", rc));
  // The reverse split: 300 goes out as 0x01 and 0x2C. Only the low 16 bits are sent.
  auto rc = ddca_set_non_table_vcp_value(dh, kBrightness, uint8_t(value >> 8), uint8_t(value & 0xFF));
  ddca_close_display(dh);
  if (rc != 0) return fail(ddc_error("VCP 0x10", rc));
  return ok();
}

void DdcMonitors::destroy() {
  std::lock_guard lock(mutex_);
  if (list_) ddca_free_display_info_list(as_list(list_));
  // Null means nothing is detected: a second destroy() frees nothing, and lookups fail until the
  // next enumerate().
  list_ = nullptr;
}

}  // namespace tarnel::platform::linux_desktop
