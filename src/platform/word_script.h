#pragma once
// The PowerShell script that converts one document with Microsoft Word
// through its COM automation: CV_IN names the source, CV_OUT the output and
// CV_FMT Word's format code (17 PDF, 16 DOCX). It uses a Word the user has
// running and quits only a Word it started itself; a failure prints one line
// "[stage] message" on standard error and exits 1. A fixed text, so the
// simulated Windows can know it.
#include <string_view>

namespace tarnel::platform::scripts {

inline constexpr std::string_view kWordConvert = R"ps($ErrorActionPreference = 'Stop'
$ProgressPreference = 'SilentlyContinue'
$stage = 'menjalankan Word'
$word = $null
$owned = $false
$code = 0
try {
  try {
    $word = [System.Runtime.InteropServices.Marshal]::GetActiveObject('Word.Application')
  } catch {
    $word = New-Object -ComObject Word.Application
    $owned = $true
    $word.Visible = $false
    $word.DisplayAlerts = 0
  }
  $stage = 'membuka file'
  $doc = $word.Documents.Open($env:CV_IN, $false, $true, $false)
  $stage = 'menyimpan hasil'
  $doc.SaveAs2($env:CV_OUT, [int]$env:CV_FMT)
  $doc.Close(0)
} catch {
  [Console]::Error.WriteLine('[' + $stage + '] ' + $_.Exception.Message)
  $code = 1
} finally {
  if ($owned -and $word) { try { $word.Quit() } catch {} }
}
exit $code
)ps";

}  // namespace tarnel::platform::scripts
