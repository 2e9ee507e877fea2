var ran = 1;
var x = ;
