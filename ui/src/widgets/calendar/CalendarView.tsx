// The quick menu's calendar: a month grid on the right, the chosen day (or
// the shown month's holidays) on the left, and the next day off below.
import { useMemo, useState } from "react";
import { ChevronLeft, ChevronRight } from "lucide-react";
import { useI18n } from "../../settings";
import { dayLook, eventsByDay, listName, monthGrid, selectedInMonth } from "./calendarGrid";
import { calendarNames } from "./calendarNames";
import { weekdayOf, type YMD } from "./dates";
import { CALENDAR_ACCENT, CALENDAR_PALE, CALENDAR_TODAY_FILL, HOLIDAY_COLOURS, type DayHoliday } from "./holidays";
import { holidayProviderFor } from "./providers";

const PALE = CALENDAR_PALE;
const MONDAY_FIRST = [1, 2, 3, 4, 5, 6, 0];

export function CalendarView({ now }: { now: Date }) {
  const { t, intl, lang } = useI18n();
  const names = calendarNames(intl);
  const provider = holidayProviderFor(lang);
  const today: YMD = { year: now.getFullYear(), month: now.getMonth(), day: now.getDate() };
  const [shown, setShown] = useState({ year: today.year, month: today.month });
  const [selected, setSelected] = useState<YMD>(today);

  const events = useMemo(() => provider.monthEvents(shown.year, shown.month), [provider, shown.year, shown.month]);
  const byDay = useMemo(() => eventsByDay(events), [events]);
  const grid = monthGrid(shown.year, shown.month);
  const selDay = selectedInMonth(shown, selected, today);
  const isCurrentMonth = shown.year === today.year && shown.month === today.month;
  const next = provider.nextOffDay(today.year, today.month, today.day);

  const move = (by: number) => {
    const m = shown.month + by;
    setShown({ year: shown.year + Math.floor(m / 12), month: ((m % 12) + 12) % 12 });
  };
  const backToToday = () => {
    setShown({ year: today.year, month: today.month });
    setSelected(today);
  };
  const select = (day: number) => setSelected({ year: shown.year, month: shown.month, day });

  return (
    <div data-calendar="" style={{ padding: 18, height: "100%", boxSizing: "border-box", display: "flex", gap: 16 }}>
      <div style={{ flex: 1, minWidth: 0, display: "flex", flexDirection: "column" }}>
        {selDay !== null ? (
          <DayDetails
            weekday={names.weekdays[weekdayOf(shown.year, shown.month, selDay)]}
            day={selDay}
            holidays={byDay.get(selDay) ?? []}
            isToday={isCurrentMonth && selDay === today.day}
            noData={provider.hasHolidayData(shown.year) ? null : t("calendar.noData", { year: shown.year })}
          />
        ) : (
          <MonthSummary
            title={`${names.months[shown.month]} ${shown.year}`}
            events={events}
            hasData={provider.hasHolidayData(shown.year)}
            year={shown.year}
            lang={lang}
            onPick={select}
          />
        )}
        {next && (
          <div data-calendar-next="" style={{ marginTop: "auto", fontSize: 10.5, color: PALE, lineHeight: 1.35 }}>
            <div>{t("calendar.nextHoliday")}</div>
            <div style={{ color: HOLIDAY_COLOURS[next.holiday.kind], fontWeight: 600, fontSize: 11.5 }}>
              <bdi>{next.holiday.name}</bdi>
            </div>
            {/* Each part isolated: Arabic words must not pull the numbers across the dot. */}
            <div>
              <bdi>{`${next.date.day} ${names.monthsShort[next.date.month]}`}</bdi>
              {" · "}
              <bdi>
                {next.days === 0 ? t("calendar.today") : next.days === 1 ? t("calendar.tomorrow") : t("calendar.inDays", { n: next.days })}
              </bdi>
            </div>
          </div>
        )}
      </div>

      <div style={{ width: 182, flex: "none", display: "flex", flexDirection: "column", gap: 4 }}>
        <div style={{ height: 22, display: "flex", alignItems: "center", gap: 4 }}>
          <button
            type="button"
            data-tip={t("calendar.backToMonth")}
            onClick={backToToday}
            style={{ flex: 1, textAlign: "start", background: "none", border: "none", padding: 0, cursor: "pointer", fontSize: 12, fontWeight: 800, color: CALENDAR_ACCENT, textTransform: "uppercase", whiteSpace: "nowrap", overflow: "hidden" }}
          >
            <bdi>{names.months[shown.month]}</bdi>
            {shown.year !== today.year && <span style={{ color: PALE, marginLeft: 5 }}>{shown.year}</span>}
          </button>
          <RoundButton label={t("calendar.prevMonth")} onClick={() => move(-1)}>
            <ChevronLeft size={14} />
          </RoundButton>
          <RoundButton label={t("calendar.nextMonth")} onClick={() => move(1)}>
            <ChevronRight size={14} />
          </RoundButton>
        </div>
        <div style={{ display: "grid", gridTemplateColumns: "repeat(7, 26px)", fontSize: 9.5, fontWeight: 600 }}>
          {MONDAY_FIRST.map((w) => (
            <span key={w} style={{ textAlign: "center", color: w === 0 ? HOLIDAY_COLOURS.libur : PALE }}>
              {names.weekdayLetters[w]}
            </span>
          ))}
        </div>
        <div data-calendar-grid="" style={{ display: "grid", gridTemplateColumns: "repeat(7, 26px)", gridAutoRows: 22 }}>
          {grid.map((d, i) =>
            d === null ? (
              <span key={`b${i}`} data-blank="" />
            ) : (
              <DayCell
                key={d}
                day={d}
                holidays={byDay.get(d) ?? []}
                weekday={weekdayOf(shown.year, shown.month, d)}
                isToday={isCurrentMonth && d === today.day}
                isSelected={d === selDay}
                onClick={() => select(d)}
              />
            ),
          )}
        </div>
      </div>
    </div>
  );
}

function RoundButton(props: { label: string; onClick(): void; children: React.ReactNode }) {
  return (
    <button
      type="button"
      aria-label={props.label}
      data-tip={props.label}
      className="lg-glass"
      onClick={props.onClick}
      style={{ width: 22, height: 22, borderRadius: 11, border: "none", padding: 0, display: "grid", placeItems: "center", color: "white", cursor: "pointer", flex: "none" }}
    >
      {props.children}
    </button>
  );
}

function DayCell(props: { day: number; holidays: DayHoliday[]; weekday: number; isToday: boolean; isSelected: boolean; onClick(): void }) {
  const look = dayLook(props.weekday, props.holidays.map((h) => h.kind), props.isToday, props.isSelected);
  const [hover, setHover] = useState(false);
  const background =
    look.circle === "today" ? CALENDAR_TODAY_FILL : look.circle === "selected" ? "rgba(255,255,255,0.22)" : hover ? "rgba(255,255,255,0.1)" : "transparent";
  return (
    <button
      type="button"
      data-day={props.day}
      data-tip={props.holidays.map((h) => h.name).join(", ") || undefined}
      onClick={props.onClick}
      onPointerEnter={() => setHover(true)}
      onPointerLeave={() => setHover(false)}
      style={{ position: "relative", background: "none", border: "none", padding: 0, display: "grid", placeItems: "center", cursor: "pointer" }}
    >
      <span
        style={{ width: 22, height: 22, borderRadius: 11, display: "grid", placeItems: "center", background, color: look.color, fontWeight: look.bold ? 700 : 400, fontSize: 11 }}
      >
        {props.day}
      </span>
      {look.dot && (
        <span data-dot="" style={{ position: "absolute", bottom: 0, left: "50%", marginLeft: -1.5, width: 3, height: 3, borderRadius: 1.5, background: HOLIDAY_COLOURS.peringatan }} />
      )}
    </button>
  );
}

function DayDetails(props: { weekday: string; day: number; holidays: DayHoliday[]; isToday: boolean; noData: string | null }) {
  const { t } = useI18n();
  return (
    <div data-calendar-day="" style={{ minHeight: 0, overflow: "hidden" }}>
      <div style={{ fontSize: 11, fontWeight: 800, color: CALENDAR_ACCENT, textTransform: "uppercase" }}>{props.weekday}</div>
      <div style={{ fontSize: 40, fontWeight: 700, lineHeight: 1 }}>{props.day}</div>
      <div style={{ marginTop: 6, display: "flex", flexDirection: "column", gap: 4 }}>
        {props.holidays.map((h, i) => (
          <div key={i} data-holiday={h.kind} style={{ display: "flex", gap: 6, alignItems: "stretch" }}>
            <span style={{ width: 3, borderRadius: 2, background: HOLIDAY_COLOURS[h.kind], flex: "none" }} />
            <div style={{ minWidth: 0 }}>
              <div style={{ fontSize: 11.5, fontWeight: 600, whiteSpace: "nowrap", overflow: "hidden", textOverflow: "ellipsis" }}>
                <bdi>{h.name}</bdi>
              </div>
              <div style={{ fontSize: 10, color: HOLIDAY_COLOURS[h.kind] }}>{t(`calendar.kind.${h.kind}`)}</div>
            </div>
          </div>
        ))}
        {props.holidays.length === 0 && (
          <div style={{ fontSize: 11, color: PALE }}>
            {t(props.isToday ? "calendar.noEventsToday" : "calendar.noEvents")}
            {props.noData && <div>{props.noData}</div>}
          </div>
        )}
      </div>
    </div>
  );
}

function MonthSummary(props: { title: string; events: DayHoliday[]; hasData: boolean; year: number; lang: string; onPick(day: number): void }) {
  const { t } = useI18n();
  const libur = props.events.filter((e) => e.kind === "libur").length;
  const cuti = props.events.filter((e) => e.kind === "cuti").length;
  const summary = !props.hasData
    ? t("calendar.noData", { year: props.year })
    : cuti > 0
      ? t("calendar.summaryCuti", { holidays: libur, leave: cuti })
      : t("calendar.summary", { holidays: libur });
  return (
    <div data-calendar-month="" style={{ minHeight: 0, display: "flex", flexDirection: "column", flex: "0 1 auto", overflow: "hidden" }}>
      <div style={{ fontSize: 11, fontWeight: 800, color: CALENDAR_ACCENT, textTransform: "uppercase" }}>
        <bdi>{props.title}</bdi>
      </div>
      <div data-calendar-summary="" style={{ fontSize: 10.5, color: PALE, marginTop: 2 }}>{summary}</div>
      <div style={{ marginTop: 6, overflowY: "auto", minHeight: 0, display: "flex", flexDirection: "column", gap: 3 }}>
        {props.events.map((e, i) => (
          <button
            key={i}
            type="button"
            onClick={() => props.onPick(e.day)}
            style={{ display: "flex", gap: 6, background: "none", border: "none", padding: 0, cursor: "pointer", textAlign: "start", color: HOLIDAY_COLOURS[e.kind], fontSize: 11 }}
          >
            <span style={{ width: 16, flex: "none", fontWeight: 700 }}>{e.day}</span>
            <span style={{ whiteSpace: "nowrap", overflow: "hidden", textOverflow: "ellipsis" }}>
              <bdi>{listName(e.name, props.lang)}</bdi>
            </span>
          </button>
        ))}
        {props.events.length === 0 && <div style={{ fontSize: 11, color: PALE }}>{t("calendar.noHolidays")}</div>}
      </div>
    </div>
  );
}
