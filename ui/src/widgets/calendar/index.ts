export { CalendarView } from "./CalendarView";
export { CALENDAR_PALE, CALENDAR_TODAY_FILL } from "./holidays";
