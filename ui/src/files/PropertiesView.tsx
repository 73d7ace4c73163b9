// The file panel's properties view.
import { LoaderCircle } from "lucide-react";
import { useI18n, type TranslateFn } from "../settings";
import { formatFileSize } from "./model";
import type { FileProperties, PropsState } from "./useFileDrop";

export interface PropertyRow {
  label: string;
  value: string;
}

export function formatPropertyDate(ms: number | null | undefined, locale: string): string {
  if (ms === null || ms === undefined || !Number.isFinite(ms)) return "-";
  return new Date(ms).toLocaleString(locale, {
    day: "2-digit",
    month: "short",
    year: "numeric",
    hour: "2-digit",
    minute: "2-digit",
  });
}

export function buildPropertyRows(p: FileProperties, t: TranslateFn, locale: string): PropertyRow[] {
  const contents = t("filePanel.propContentsValue", { files: p.files, folders: p.folders }) + (p.approx ? "+" : "");
  if (p.count > 1) {
    return [
      { label: t("filePanel.propItem"), value: t("fileDesc.items", { n: p.count }) },
      { label: t("filePanel.propContents"), value: contents },
      { label: t("filePanel.propSize"), value: formatFileSize(p.size) },
    ];
  }
  let type = p.isDir ? t("fileDesc.folder") : p.ext ? t("filePanel.kindExt", { ext: p.ext.toUpperCase() }) : t("fileDesc.file");
  const flags = [p.readOnly ? t("filePanel.readOnly") : "", p.hidden ? t("filePanel.hidden") : ""].filter(Boolean);
  if (flags.length > 0) type += ` · ${flags.join(", ")}`;
  const size = formatFileSize(p.size);
  const sizeText = p.isDir ? `${size} · ${contents}` : p.extra ? `${size} · ${p.extra}` : size;
  return [
    { label: t("filePanel.propType"), value: type },
    { label: t("filePanel.propSize"), value: sizeText },
    { label: t("filePanel.propCreated"), value: formatPropertyDate(p.createdMs, locale) },
    { label: t("filePanel.propModified"), value: formatPropertyDate(p.modifiedMs, locale) },
    { label: t("filePanel.propAccessed"), value: formatPropertyDate(p.accessedMs, locale) },
  ];
}

const ONE_LINE = { overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" } as const;

export function PropertiesView({ state }: { state: PropsState | null }) {
  const { t, intl } = useI18n();
  if (!state || state.loading)
    return (
      <div style={{ display: "grid", placeItems: "center", height: "100%" }}>
        <LoaderCircle size={20} className="animate-spin" />
      </div>
    );
  if (state.error || !state.data)
    return (
      <div className="text-red-200" style={{ display: "grid", placeItems: "center", height: "100%", fontSize: 12, textAlign: "center" }}>
        {state.error || t("fileMsg.propsFailed")}
      </div>
    );
  const rows = buildPropertyRows(state.data, t, intl);
  return (
    <div style={{ display: "flex", flexDirection: "column", overflowY: "auto", height: "100%", fontSize: 12 }}>
      {rows.map((row) => (
        <div key={row.label} style={{ display: "flex", alignItems: "center", height: 21, flex: "none" }}>
          <span data-tip={row.label} style={{ width: 64, flex: "none", color: "rgba(255,255,255,0.5)", ...ONE_LINE }}>
            {row.label}
          </span>
          <span data-tip={row.value} style={{ color: "rgba(255,255,255,0.9)", ...ONE_LINE }}>
            {row.value}
          </span>
        </div>
      ))}
    </div>
  );
}
