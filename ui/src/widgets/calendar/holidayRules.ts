// Computed holiday lists for the languages other than Indonesian, one
// country each: English the United States, Vietnamese Vietnam, Spanish
// Spain, Filipino the Philippines, Arabic Saudi Arabia. A list is built once
// per language and year and kept for the page's life.
import { addDays, easterDate, lastWeekday, nthWeekday, utcDay, weekdayOf, type YMD } from "./dates";
import { hijriDates, type HijriMap } from "./hijri";
import type { DayHoliday, Holiday, HolidayKind, HolidayProvider, NextOffDay } from "./holidays";
import { lunarToSolar } from "./lunar";

export interface YearHoliday extends Holiday {
  month: number;
  day: number;
}

export type HolidayLanguage = "en" | "vi" | "es" | "fil" | "ar";

// What a builder may ask of the platform; tests replace the Hijri map.
export interface RuleEnv {
  hijri(year: number): HijriMap;
}
const PLATFORM: RuleEnv = { hijri: (y) => hijriDates(y) };

class YearList {
  readonly items: YearHoliday[] = [];
  constructor(readonly year: number) {}
  on(month: number, day: number, name: string, kind: HolidayKind = "libur") {
    this.items.push({ month: month - 1, day, name, kind });
  }
  // A computed date counts only when it falls in this year.
  at(date: YMD, name: string, kind: HolidayKind = "libur") {
    if (date.year === this.year) this.items.push({ month: date.month, day: date.day, name, kind });
  }
}

type Builder = (l: YearList, env: RuleEnv) => void;

const easterPlus = (y: number, n: number) => {
  const e = easterDate(y);
  return addDays(e, n);
};

// A fixed US holiday and its observed day: the Friday before a Saturday, the
// Monday after a Sunday. The observed day of next New Year's Day can fall on
// 31 December of this year, so next year's days are looked at too.
function usFixed(l: YearList, year: number, month: number, day: number, name: string) {
  const wd = weekdayOf(year, month - 1, day);
  if (year === l.year) l.on(month, day, name);
  const shift = wd === 6 ? -1 : wd === 0 ? 1 : 0;
  if (shift) l.at(addDays({ year, month: month - 1, day }, shift), `${name} (observed)`);
}

function usFixedDays(y: number): [number, number, string][] {
  const days: [number, number, string][] = [[1, 1, "New Year's Day"]];
  if (y >= 2021) days.push([6, 19, "Juneteenth"]);
  days.push([7, 4, "Independence Day"], [11, 11, "Veterans Day"], [12, 25, "Christmas Day"]);
  return days;
}

const en: Builder = (l) => {
  const y = l.year;
  for (const [m, d, name] of usFixedDays(y)) usFixed(l, y, m, d, name);
  for (const [m, d, name] of usFixedDays(y + 1)) if (m === 1 && d === 1) usFixed(l, y + 1, m, d, name);
  l.on(1, nthWeekday(y, 0, 1, 3), "Martin Luther King Jr. Day");
  l.on(2, nthWeekday(y, 1, 1, 3), "Presidents' Day");
  l.on(5, lastWeekday(y, 4, 1), "Memorial Day");
  l.on(9, nthWeekday(y, 8, 1, 1), "Labor Day");
  l.on(10, nthWeekday(y, 9, 1, 2), "Columbus Day");
  l.on(11, nthWeekday(y, 10, 4, 4), "Thanksgiving Day");
  const p = "peringatan";
  l.on(2, 14, "Valentine's Day", p);
  l.on(3, 17, "St. Patrick's Day", p);
  l.at(easterPlus(y, -2), "Good Friday", p);
  l.at(easterDate(y), "Easter Sunday", p);
  l.on(4, 22, "Earth Day", p);
  l.on(5, 5, "Cinco de Mayo", p);
  l.on(5, nthWeekday(y, 4, 0, 2), "Mother's Day", p);
  l.on(6, 14, "Flag Day", p);
  l.on(6, nthWeekday(y, 5, 0, 3), "Father's Day", p);
  l.on(9, 11, "Patriot Day", p);
  l.on(10, 31, "Halloween", p);
  if (y % 2 === 0) l.on(11, nthWeekday(y, 10, 1, 1) + 1, "Election Day", p);
  l.on(12, 7, "Pearl Harbor Remembrance Day", p);
  l.on(12, 24, "Christmas Eve", p);
  l.on(12, 31, "New Year's Eve", p);
};

const VN = 7;
const vi: Builder = (l) => {
  const y = l.year;
  const p = "peringatan";
  l.on(1, 1, "Tết Dương lịch");
  const tet = lunarToSolar(1, 1, y, VN);
  l.at(addDays(tet, -1), "Tết Nguyên đán (Giao thừa)");
  for (let i = 0; i < 4; i++) l.at(addDays(tet, i), `Tết Nguyên đán (Mùng ${i + 1})`);
  l.at(lunarToSolar(10, 3, y, VN), "Giỗ Tổ Hùng Vương");
  l.on(4, 30, "Ngày Giải phóng miền Nam");
  l.on(5, 1, "Ngày Quốc tế Lao động");
  l.on(9, 2, "Quốc khánh");
  l.on(2, 3, "Ngày thành lập Đảng Cộng sản Việt Nam", p);
  l.on(2, 14, "Lễ tình nhân (Valentine)", p);
  l.at(lunarToSolar(15, 1, y, VN), "Rằm tháng Giêng (Tết Nguyên tiêu)", p);
  l.on(3, 8, "Ngày Quốc tế Phụ nữ", p);
  l.at(lunarToSolar(3, 3, y, VN), "Tết Hàn thực", p);
  l.at(lunarToSolar(5, 5, y, VN), "Tết Đoan Ngọ", p);
  l.on(5, nthWeekday(y, 4, 0, 2), "Ngày của Mẹ", p);
  l.on(6, 1, "Ngày Quốc tế Thiếu nhi", p);
  l.on(6, 28, "Ngày Gia đình Việt Nam", p);
  l.on(7, 27, "Ngày Thương binh Liệt sĩ", p);
  l.at(lunarToSolar(15, 7, y, VN), "Lễ Vu Lan", p);
  l.at(lunarToSolar(15, 8, y, VN), "Tết Trung thu", p);
  l.on(10, 10, "Ngày Giải phóng Thủ đô", p);
  l.on(10, 20, "Ngày Phụ nữ Việt Nam", p);
  l.on(11, 20, "Ngày Nhà giáo Việt Nam", p);
  l.on(12, 22, "Ngày thành lập Quân đội Nhân dân Việt Nam", p);
  l.on(12, 24, "Đêm Giáng sinh", p);
  l.on(12, 25, "Lễ Giáng sinh", p);
  l.at(lunarToSolar(23, 12, y - 1, VN), "Ông Táo chầu trời", p);
};

const es: Builder = (l) => {
  const y = l.year;
  const p = "peringatan";
  l.on(1, 1, "Año Nuevo");
  l.on(1, 6, "Epifanía del Señor (Reyes)");
  l.at(easterPlus(y, -2), "Viernes Santo");
  l.on(5, 1, "Fiesta del Trabajo");
  l.on(8, 15, "Asunción de la Virgen");
  l.on(10, 12, "Fiesta Nacional de España");
  l.on(11, 1, "Todos los Santos");
  l.on(12, 6, "Día de la Constitución");
  l.on(12, 8, "Inmaculada Concepción");
  l.on(12, 25, "Navidad");
  l.on(2, 14, "San Valentín", p);
  l.on(3, 8, "Día Internacional de la Mujer", p);
  l.on(3, 19, "Día del Padre (San José)", p);
  l.at(easterPlus(y, -3), "Jueves Santo", p);
  l.at(easterDate(y), "Domingo de Resurrección", p);
  l.at(easterPlus(y, 1), "Lunes de Pascua", p);
  l.on(4, 23, "Día del Libro", p);
  l.on(5, nthWeekday(y, 4, 0, 1), "Día de la Madre", p);
  l.on(10, 31, "Halloween", p);
  l.on(12, 24, "Nochebuena", p);
  l.on(12, 28, "Día de los Santos Inocentes", p);
  l.on(12, 31, "Nochevieja", p);
};

// Every Gregorian date of a Hijri month-day in the year.
function byHijri(l: YearList, map: HijriMap, key: string, name: string, kind: HolidayKind) {
  for (const date of map.get(key) ?? []) l.at(date, name, kind);
}

const fil: Builder = (l, env) => {
  const y = l.year;
  const p = "peringatan";
  l.on(1, 1, "Bagong Taon");
  l.at(lunarToSolar(1, 1, y, 8), "Bagong Taon ng mga Tsino");
  l.at(easterPlus(y, -3), "Huwebes Santo");
  l.at(easterPlus(y, -2), "Biyernes Santo");
  l.at(easterPlus(y, -1), "Sabado de Gloria");
  l.on(4, 9, "Araw ng Kagitingan");
  l.on(5, 1, "Araw ng Paggawa");
  l.on(6, 12, "Araw ng Kalayaan");
  l.on(8, 21, "Araw ni Ninoy Aquino");
  l.on(8, lastWeekday(y, 7, 1), "Araw ng mga Bayani");
  l.on(11, 1, "Araw ng mga Santo");
  l.on(11, 2, "Araw ng mga Kaluluwa");
  l.on(11, 30, "Araw ni Bonifacio");
  l.on(12, 8, "Kapistahan ng Immaculada Concepcion");
  l.on(12, 24, "Bisperas ng Pasko");
  l.on(12, 25, "Pasko");
  l.on(12, 30, "Araw ni Rizal");
  l.on(12, 31, "Huling Araw ng Taon");
  const hijri = env.hijri(y);
  byHijri(l, hijri, "10-1", "Eid'l Fitr", "libur");
  byHijri(l, hijri, "12-10", "Eid'l Adha", "libur");
  l.on(2, 14, "Araw ng mga Puso", p);
  l.on(2, 25, "Anibersaryo ng EDSA People Power", p);
  l.at(easterDate(y), "Linggo ng Pagkabuhay", p);
  l.on(5, nthWeekday(y, 4, 0, 2), "Araw ng mga Ina", p);
  l.on(6, nthWeekday(y, 5, 0, 3), "Araw ng mga Ama", p);
};

// Founding Day was first kept in 2022, Flag Day in 2023.
const ar: Builder = (l, env) => {
  const y = l.year;
  const p = "peringatan";
  if (y >= 2022) l.on(2, 22, "يوم التأسيس");
  l.on(9, 23, "اليوم الوطني السعودي");
  if (y >= 2023) l.on(3, 11, "يوم العلم", p);
  const hijri = env.hijri(y);
  const rows: [string, string, HolidayKind][] = [
    ["1-1", "رأس السنة الهجرية", p],
    ["1-10", "يوم عاشوراء", p],
    ["3-12", "المولد النبوي الشريف", p],
    ["7-27", "الإسراء والمعراج", p],
    ["9-1", "بداية شهر رمضان", p],
    ["9-27", "ليلة القدر", p],
    ["10-1", "عيد الفطر (اليوم الأول)", "libur"],
    ["10-2", "عيد الفطر (اليوم الثاني)", "libur"],
    ["10-3", "عيد الفطر (اليوم الثالث)", "libur"],
    ["12-9", "يوم عرفة", "libur"],
    ["12-10", "عيد الأضحى (اليوم الأول)", "libur"],
    ["12-11", "عيد الأضحى (اليوم الثاني)", "libur"],
    ["12-12", "عيد الأضحى (اليوم الثالث)", "libur"],
  ];
  for (const [key, name, kind] of rows) byHijri(l, hijri, key, name, kind);
};

export const HOLIDAY_BUILDERS: Record<HolidayLanguage, Builder> = { en, vi, es, fil, ar };

const KIND_RANK = (k: HolidayKind) => (k === "libur" ? 0 : 1);

// The year's list in date order, days off first within a day; a builder
// that throws gives an empty list.
export function buildYear(lang: HolidayLanguage, year: number, env: RuleEnv = PLATFORM): YearHoliday[] {
  const list = new YearList(year);
  try {
    HOLIDAY_BUILDERS[lang](list, env);
  } catch {
    return [];
  }
  return list.items
    .map((h, i) => ({ h, i }))
    .sort((a, b) => a.h.month - b.h.month || a.h.day - b.h.day || KIND_RANK(a.h.kind) - KIND_RANK(b.h.kind) || a.i - b.i)
    .map((x) => x.h);
}

const NEXT_OFF_HORIZON_DAYS = 400;

export function ruleProvider(lang: HolidayLanguage, env: RuleEnv = PLATFORM): HolidayProvider {
  const cache = new Map<number, YearHoliday[]>();
  const yearList = (y: number) => {
    let l = cache.get(y);
    if (!l) {
      l = buildYear(lang, y, env);
      cache.set(y, l);
    }
    return l;
  };
  return {
    monthEvents(year, month): DayHoliday[] {
      return yearList(year)
        .filter((h) => h.month === month)
        .map(({ day, name, kind }) => ({ day, name, kind }));
    },
    nextOffDay(year, month, day): NextOffDay | null {
      const start = utcDay(year, month, day);
      for (let i = 0; i <= NEXT_OFF_HORIZON_DAYS; i++) {
        const date = addDays({ year, month, day }, i);
        const hit = yearList(date.year).find((h) => h.month === date.month && h.day === date.day && h.kind === "libur");
        if (hit) return { days: utcDay(date.year, date.month, date.day) - start, date, holiday: { name: hit.name, kind: hit.kind } };
      }
      return null;
    },
    hasHolidayData: () => true,
  };
}

const shared = new Map<HolidayLanguage, HolidayProvider>();
// One provider (and cache) per language for the page.
export function holidayRulesFor(lang: HolidayLanguage): HolidayProvider {
  let p = shared.get(lang);
  if (!p) {
    p = ruleProvider(lang);
    shared.set(lang, p);
  }
  return p;
}
