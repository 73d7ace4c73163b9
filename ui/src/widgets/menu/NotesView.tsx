// The quick menu's notes: one text, saved on every keystroke.
import { useEffect, useState } from "react";
import { invoke } from "../../bridge";
import { useI18n } from "../../settings";
import { readNotes, writeNotes } from "./notesStore";
import { ViewHeader } from "./ViewHeader";

export function NotesView() {
  const { t } = useI18n();
  const [text, setText] = useState(readNotes);
  const [saveFailed, setSaveFailed] = useState(false);

  // The tarnel window does not take keys by itself: it asks when the notes
  // open, and again on a press in the text, which the keyboard may have left.
  const takeKeys = () => void invoke("tarnel_focus").catch(() => {});
  useEffect(takeKeys, []);

  return (
    <div style={{ padding: 18, height: "100%", boxSizing: "border-box", display: "flex", flexDirection: "column", gap: 8 }}>
      <ViewHeader
        title={t("notes.title")}
        right={
          saveFailed ? (
            <span role="alert" data-notes-error="" style={{ fontSize: 11, color: "#FF9F0A" }}>
              {t("notes.saveFailed")}
            </span>
          ) : undefined
        }
      />
      <textarea
        className="lg-field"
        onPointerDown={takeKeys}
        value={text}
        placeholder={t("notes.placeholder")}
        spellCheck={false}
        onChange={(e) => {
          const next = e.target.value;
          setText(next);
          // A failed write keeps the text here and says so; the next
          // keystroke tries again.
          setSaveFailed(!writeNotes(next));
        }}
        style={{
          flex: 1,
          resize: "none",
          borderRadius: 18,
          fontSize: 12.5,
          padding: "10px 12px",
          color: "white",
          border: "none",
          outline: "none",
          fontFamily: "inherit",
        }}
      />
    </div>
  );
}
