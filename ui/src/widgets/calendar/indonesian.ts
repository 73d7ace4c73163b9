// Indonesian national holidays, collective leave days and commemorations.
// The national and leave days are set by decree each year, so they are
// tables; later years need new rows of the same form.
import { daysInMonth, utcDay, type YMD } from "./dates";
import { HOLIDAY_KIND_ORDER, type DayHoliday, type Holiday, type HolidayKind, type HolidayProvider, type NextOffDay } from "./holidays";

type Row = [monthDay: string, kind: HolidayKind, name: string];

export const INDONESIAN_HOLIDAYS: Readonly<Record<number, readonly Row[]>> = {
  2026: [
    ["01-01", "libur", "Tahun Baru Masehi"],
    ["01-16", "libur", "Isra Mi'raj Nabi Muhammad SAW"],
    ["02-16", "cuti", "Cuti Bersama Imlek"],
    ["02-17", "libur", "Tahun Baru Imlek 2577"],
    ["03-18", "cuti", "Cuti Bersama Nyepi"],
    ["03-19", "libur", "Hari Suci Nyepi (Saka 1948)"],
    ["03-20", "cuti", "Cuti Bersama Idulfitri"],
    ["03-21", "libur", "Idulfitri 1447 H"],
    ["03-22", "libur", "Idulfitri 1447 H"],
    ["03-23", "cuti", "Cuti Bersama Idulfitri"],
    ["03-24", "cuti", "Cuti Bersama Idulfitri"],
    ["04-03", "libur", "Wafat Yesus Kristus"],
    ["04-05", "libur", "Paskah"],
    ["05-01", "libur", "Hari Buruh Internasional"],
    ["05-14", "libur", "Kenaikan Yesus Kristus"],
    ["05-15", "cuti", "Cuti Bersama Kenaikan Yesus Kristus"],
    ["05-27", "libur", "Iduladha 1447 H"],
    ["05-28", "cuti", "Cuti Bersama Iduladha"],
    ["05-31", "libur", "Hari Raya Waisak 2570"],
    ["06-01", "libur", "Hari Lahir Pancasila"],
    ["06-16", "libur", "Tahun Baru Islam 1448 H"],
    ["08-17", "libur", "HUT Kemerdekaan RI"],
    ["08-25", "libur", "Maulid Nabi Muhammad SAW"],
    ["12-24", "cuti", "Cuti Bersama Natal"],
    ["12-25", "libur", "Hari Raya Natal"],
  ],
  2027: [
    ["01-01", "libur", "Tahun Baru Masehi"],
    ["01-05", "libur", "Isra Mi'raj Nabi Muhammad SAW"],
    ["02-05", "cuti", "Cuti Bersama Imlek"],
    ["02-06", "libur", "Tahun Baru Imlek 2578"],
    ["03-08", "libur", "Hari Suci Nyepi (Saka 1949)"],
    ["03-09", "cuti", "Cuti Bersama Idulfitri"],
    ["03-10", "libur", "Idulfitri 1448 H"],
    ["03-11", "libur", "Idulfitri 1448 H"],
    ["03-12", "cuti", "Cuti Bersama Idulfitri"],
    ["03-15", "cuti", "Cuti Bersama Idulfitri"],
    ["03-25", "cuti", "Cuti Bersama Wafat Yesus Kristus"],
    ["03-26", "libur", "Wafat Yesus Kristus"],
    ["03-28", "libur", "Paskah"],
    ["05-01", "libur", "Hari Buruh Internasional"],
    ["05-06", "libur", "Kenaikan Yesus Kristus"],
    ["05-17", "libur", "Iduladha 1448 H"],
    ["05-18", "cuti", "Cuti Bersama Iduladha"],
    ["05-19", "cuti", "Cuti Bersama Waisak"],
    ["05-20", "libur", "Hari Raya Waisak 2571"],
    ["06-01", "libur", "Hari Lahir Pancasila"],
    ["06-06", "libur", "Tahun Baru Islam 1449 H"],
    ["08-15", "libur", "Maulid Nabi Muhammad SAW"],
    ["08-17", "libur", "HUT Kemerdekaan RI"],
    ["12-24", "cuti", "Cuti Bersama Natal"],
    ["12-25", "libur", "Hari Raya Natal"],
    ["12-26", "libur", "Isra Mi'raj Nabi Muhammad SAW"],
  ],
};

// Commemorations: working days, every year.
export const INDONESIAN_OBSERVANCES: readonly [monthDay: string, name: string][] = [
  ["02-09", "Hari Pers Nasional"],
  ["03-09", "Hari Musik Nasional"],
  ["04-21", "Hari Kartini"],
  ["05-02", "Hari Pendidikan Nasional"],
  ["05-20", "Hari Kebangkitan Nasional"],
  ["07-23", "Hari Anak Nasional"],
  ["08-14", "Hari Pramuka"],
  ["09-09", "Hari Olahraga Nasional"],
  ["10-01", "Hari Kesaktian Pancasila"],
  ["10-02", "Hari Batik Nasional"],
  ["10-05", "Hari TNI"],
  ["10-22", "Hari Santri"],
  ["10-28", "Hari Sumpah Pemuda"],
  ["11-10", "Hari Pahlawan"],
  ["11-12", "Hari Kesehatan Nasional"],
  ["11-25", "Hari Guru Nasional"],
  ["12-19", "Hari Bela Negara"],
  ["12-22", "Hari Ibu"],
];

const monthDay = (m: number, d: number) => `${String(m + 1).padStart(2, "0")}-${String(d).padStart(2, "0")}`;
const parse = (year: number, md: string): YMD => ({ year, month: Number(md.slice(0, 2)) - 1, day: Number(md.slice(3)) });

function holidaysOf(y: number, m: number, d: number): Holiday[] {
  const md = monthDay(m, d);
  const list: Holiday[] = [
    ...(INDONESIAN_HOLIDAYS[y] ?? []).filter((r) => r[0] === md).map(([, kind, name]) => ({ name, kind })),
    ...INDONESIAN_OBSERVANCES.filter((r) => r[0] === md).map(([, name]) => ({ name, kind: "peringatan" as const })),
  ];
  return list.sort((a, b) => HOLIDAY_KIND_ORDER[a.kind] - HOLIDAY_KIND_ORDER[b.kind]);
}

export const indonesianHolidays: HolidayProvider = {
  monthEvents(year, month): DayHoliday[] {
    const out: DayHoliday[] = [];
    for (let d = 1, n = daysInMonth(year, month); d <= n; d++) {
      for (const h of holidaysOf(year, month, d)) out.push({ day: d, ...h });
    }
    return out;
  },
  nextOffDay(year, month, day): NextOffDay | null {
    const from = utcDay(year, month, day);
    let best: NextOffDay | null = null;
    for (const y of [year, year + 1]) {
      for (const [md, kind, name] of INDONESIAN_HOLIDAYS[y] ?? []) {
        const date = parse(y, md);
        const days = utcDay(date.year, date.month, date.day) - from;
        if (days >= 0 && (!best || days < best.days)) best = { days, date, holiday: { name, kind } };
      }
    }
    return best;
  },
  hasHolidayData: (year) => year in INDONESIAN_HOLIDAYS,
};
