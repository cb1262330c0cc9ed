// Atomic amounts: unsigned integers that may pass 2^53, so they are read as BigInt from the JSON
// text itself and written in coin units without ever going through a Number.

// The members that hold atomic amounts, wherever they stand in an answer.
const atomicMembers = new Set(["balance", "unlockedBalance", "amount", "fee", "total"]);
// An exponent this large is no amount the engines send, and would make a huge BigInt.
const largestExponent = 40;

// The exact integer a JSON number's text stands for ("12", "2e12", "1.5e3"), or null when it
// is none (a fraction, a sign, an exponent out of reach).
function integerOfNumberText(text) {
  const match = /^(\d+)(?:\.(\d+))?(?:[eE]\+?(\d+))?$/.exec(text);
  if (!match) return null;
  const [, whole, fraction = "", exponentText = "0"] = match;
  const exponent = Number(exponentText) - fraction.length;
  if (exponent > largestExponent) return null;
  const digits = whole + fraction;
  if (exponent >= 0) return BigInt(digits + "0".repeat(exponent));
  const dropped = digits.slice(exponent);
  return /^0*$/.test(dropped) ? BigInt(digits.slice(0, exponent) || "0") : null;
}

// JSON.parse with every atomic member as a BigInt (null when it is not an unsigned integer).
// A number's own text comes from the parser, so no digit is lost on the way; a browser whose
// parser does not give it takes a number only while it is exact, never a rounded amount. An
// amount sent as a string of digits is taken too.
export function parseAnswer(text) {
  return JSON.parse(text, (key, value, context) => {
    if (!atomicMembers.has(key)) return value;
    if (typeof value === "number" && typeof context?.source !== "string") {
      return Number.isSafeInteger(value) && value >= 0 ? BigInt(value) : null;
    }
    if (typeof value === "number") return integerOfNumberText(context.source);
    if (typeof value === "string" && /^\d+$/.test(value)) return BigInt(value);
    return null;
  });
}

export const atomicOrZero = (value) => (typeof value === "bigint" ? value : 0n);

// The chain's decimal places as the page uses them: a whole number from 0 to 18, 0 when unknown.
export function decimalPlacesOf(raw) {
  return Math.min(18, Math.max(0, typeof raw === "number" && Number.isFinite(raw) ? Math.trunc(raw) : 0));
}

// `atomic` in coin units with `shown` decimals, rounded half up; a minus sign before a negative.
function coinDigits(atomic, places, shown) {
  const negative = atomic < 0n;
  const size = negative ? -atomic : atomic;
  const scale = 10n ** BigInt(places - shown);
  const rounded = (size + scale / 2n) / scale;
  const text = rounded.toString().padStart(shown + 1, "0");
  const coins = shown === 0 ? text : text.slice(0, -shown) + "." + text.slice(-shown);
  return (negative ? "−" : "") + coins;
}

// Balances: four decimals at most, as the cards have room for.
export function coins(atomic, decimalPlaces) {
  const places = decimalPlacesOf(decimalPlaces);
  return coinDigits(atomicOrZero(atomic), places, Math.min(4, places));
}

// A payment's exact amount: every decimal the chain has, trailing zeros dropped down to four.
export function exactCoins(atomic, decimalPlaces) {
  const places = decimalPlacesOf(decimalPlaces);
  const text = coinDigits(atomicOrZero(atomic), places, places);
  const keep = Math.min(4, places);
  if (places === keep) return text;
  const point = text.indexOf(".");
  return text.slice(0, point + 1 + keep) + text.slice(point + 1 + keep).replace(/0+$/, "");
}
