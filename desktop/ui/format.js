// How the page writes numbers, amounts, rates, spans of time, sizes and platforms.

export function numberOrZero(value) {
  const number = Number(value);
  return Number.isFinite(number) ? number : 0;
}

// Counts in the browser's locale format. Making that formatter takes tens to hundreds of
// milliseconds the first time, so the first status is drawn with plain digits and the counts
// are drawn again once the formatter exists (`localiseCounts`).
let numberFormat = null;

export function count(value) {
  const number = numberOrZero(value);
  return numberFormat ? numberFormat.format(number) : String(number);
}

export function localiseCounts() {
  numberFormat = new Intl.NumberFormat();
}

export function hashRate(value) {
  const rate = numberOrZero(value);
  if (rate >= 1e6) return (rate / 1e6).toFixed(2) + " MH/s";
  if (rate >= 1e3) return (rate / 1e3).toFixed(2) + " kH/s";
  return rate.toFixed(0) + " H/s";
}

// A span of time as a person would say it: whole seconds under a minute and a half (or minutes
// from the start, without `seconds`), minutes under an hour and a half, hours under two days,
// days under a year, then years. Answers the count and its unit, singular.
export function roughDuration(span, { seconds = true } = {}) {
  const units = [["minute", 60, 90 * 60], ["hour", 3600, 48 * 3600], ["day", 86400, 365 * 86400]];
  if (seconds) units.unshift(["second", 1, 90]);
  for (const [unit, size, below] of units) {
    if (span < below) return { amount: Math.max(1, Math.round(span / size)), unit };
  }
  return { amount: Math.max(1, Math.round(span / (365.25 * 86400))), unit: "year" };
}

export function plural(amount, unit) {
  return count(amount) + " " + unit + (amount === 1 ? "" : "s");
}

// "about one block every 3 days": at the chain's difficulty a block takes, on average,
// difficulty ÷ hash rate seconds. Empty when either is unknown.
export function blockOutlook(difficulty, rate) {
  const hashes = numberOrZero(difficulty);
  const perSecond = numberOrZero(rate);
  if (hashes <= 0 || perSecond <= 0) return "";
  const { amount, unit } = roughDuration(hashes / perSecond);
  return "about one block every " + (amount === 1 ? unit : plural(amount, unit));
}

// "about 12 minutes left" from the height gained over the last five minutes of samples; empty
// before a minute of samples, while the height stands still, or with nothing left to fetch.
export function syncTimeLeft(samples) {
  if (samples.length < 2) return "";
  const newest = samples[samples.length - 1];
  const first = samples.find((sample) => sample.time >= newest.time - 5 * 60 * 1000);
  const seconds = (newest.time - first.time) / 1000;
  const total = (newest.time - samples[0].time) / 1000;
  const perSecond = seconds > 0 ? (newest.height - first.height) / seconds : 0;
  const remaining = newest.targetHeight - newest.height;
  if (total < 60 || !(perSecond > 0) || remaining <= 0) return "";
  const { amount, unit } = roughDuration(remaining / perSecond, { seconds: false });
  return "about " + plural(amount, unit) + " left";
}

export function byteSize(value) {
  const bytes = numberOrZero(value);
  if (bytes >= 1024 ** 3) return (bytes / 1024 ** 3).toFixed(1) + " GB";
  if (bytes >= 1024 ** 2) return (bytes / 1024 ** 2).toFixed(1) + " MB";
  if (bytes >= 1024) return (bytes / 1024).toFixed(1) + " KB";
  return String(bytes) + " B";
}

// Disk figures as Windows Explorer counts them (GB of 1024³ bytes, MB below): one decimal, none
// for a whole number ("180 GB", "12.4 GB").
export function diskSize(value) {
  const tenths = (figure) => Math.round(figure * 10) / 10;
  const megabytes = tenths(numberOrZero(value) / 1024 ** 2);
  // 1023.96 MB rounds to 1 GB, not to "1024 MB".
  if (megabytes < 1024) return String(megabytes) + " MB";
  return String(tenths(numberOrZero(value) / 1024 ** 3)) + " GB";
}

export function friendlyPlatform(key) {
  const [system = "", architecture = ""] = String(key || "").split("-");
  const systems = { darwin: "Mac", windows: "Windows", linux: "Linux" };
  const architectures = { amd64: "64-bit", arm64: "Apple silicon" };
  const systemName = Object.hasOwn(systems, system) ? systems[system] : system;
  const architectureName = Object.hasOwn(architectures, architecture) ? architectures[architecture] : architecture;
  return (systemName + " " + architectureName).trim();
}
