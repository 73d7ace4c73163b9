import { Component, type ReactNode } from "react";

// The dictionaries carry no text for this, so the menu brings its own.
const FAILED_TEXTS: Record<string, string> = {
  id: "Bagian ini gagal ditampilkan",
  en: "This part could not be shown",
  ar: "تعذّر عرض هذا الجزء",
  es: "No se pudo mostrar esta parte",
  vi: "Không thể hiển thị phần này",
  fil: "Hindi maipakita ang bahaging ito",
};
export const widgetFailedText = (lang: string) => FAILED_TEXTS[lang] ?? FAILED_TEXTS.en;

interface Props {
  failedText: string;
  children: ReactNode;
}

// A view that throws while rendering shows its own failure text in its place;
// the rest of the menu stays usable (Escape, the background click, home).
export class WidgetBoundary extends Component<Props, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  componentDidCatch(error: unknown) {
    console.error("menu view failed", error);
  }

  render() {
    if (!this.state.failed) return this.props.children;
    return (
      <div role="alert" data-widget-failed="" style={{ padding: 18, fontSize: 12, opacity: 0.75 }}>
        {this.props.failedText}
      </div>
    );
  }
}
