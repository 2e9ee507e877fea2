var keys = ""; for (var k in Promise.withResolvers()) keys += (keys ? "," : "") + k; print(keys)
