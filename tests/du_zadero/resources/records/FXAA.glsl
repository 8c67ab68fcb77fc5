precision mediump float;
// 32b
