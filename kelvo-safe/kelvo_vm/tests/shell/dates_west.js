print(new Date(0).toString());
print(Date.parse('Thu Jan 01 1970 10:00:00 GMT+0100 (CET)'));
