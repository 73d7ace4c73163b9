import { useEffect } from "react";
import { useI18n } from "../settings";

// The window's title follows the language: the shell shows the document title.
export function useDocumentTitle(): void {
  const { t, lang } = useI18n();
  useEffect(() => {
    document.title = t("app.title");
  }, [t, lang]);
}
