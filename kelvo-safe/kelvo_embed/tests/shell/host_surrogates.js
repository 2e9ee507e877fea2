print(__host() === '\u{1F600}');
