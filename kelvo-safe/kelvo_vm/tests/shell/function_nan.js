function NaN() {}
