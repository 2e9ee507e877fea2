var s = "ÿ";
