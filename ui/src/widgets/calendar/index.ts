export { CalendarView } from "./CalendarView";
export { CALENDAR_ACCENT, CALENDAR_PALE, CALENDAR_TODAY_FILL, HOLIDAY_COLOURS } from "./holidays";
