// Engine messages: every message the engine shows or hands to the form's error and message
// triggers is issued by its index in the table ifzerm, which names its text in the engine
// message file, its flags, result, level and kind. Also the engine's small memory routines.
#include <cstdio>
#include <cstring>

#include "ict.h"
#include "ifz.h"

// number, flags (0x1 no bell, 0x2 ring flag), result, level, logmsg, kind (1 message, 2 error,
// 3 neither), one row per index.
const ifzerm_row ifzerm[ifzner] = {
    {105, 0, 2, 99, 0, 2}, // 0
    {200, 0, 1, 15, 0, 2}, // 1
    {201, 0, 1, 10, 0, 2}, // 2
    {1000, 0, 1, 5, 0, 2}, // 3
    {600, 0, 1, 25, 0, 2}, // 4
    {202, 0, 1, 15, 0, 2}, // 5
    {203, 0, 1, 15, 0, 2}, // 6
    {902, 0, 1, 75, 0, 2}, // 7
    {1001, 0, 1, 5, 0, 2}, // 8
    {1002, 0, 0, 10, 0, 2}, // 9
    {1800, 1, 1, 10, 0, 1}, // 10
    {1801, 1, 0, 10, 0, 1}, // 11
    {1027, 0, 1, 99, 0, 2}, // 12
    {7, 1, 1, 50, 0, 2}, // 13
    {108, 0, 2, 99, 0, 2}, // 14
    {106, 0, 1, 99, 0, 2}, // 15
    {1804, 0, 1, 99, 0, 2}, // 16
    {1008, 0, 1, 99, 0, 2}, // 17
    {1009, 1, 1, 99, 0, 2}, // 18
    {903, 0, 1, 75, 0, 2}, // 19
    {603, 0, 2, 99, 0, 1}, // 20
    {1803, 1, 1, 10, 0, 2}, // 21
    {1028, 0, 1, 99, 0, 2}, // 22
    {1003, 0, 1, 10, 0, 2}, // 23
    {101, 0, 1, 10, 0, 2}, // 24
    {654, 0, 1, 20, 0, 2}, // 25
    {501, 0, 1, 99, 0, 2}, // 26
    {653, 0, 1, 20, 0, 1}, // 27
    {1029, 0, 1, 99, 0, 2}, // 28
    {1004, 1, 1, 10, 0, 2}, // 29
    {900, 0, 1, 75, 0, 1}, // 30
    {102, 1, 1, 5, 0, 2}, // 31
    {1005, 0, 1, 25, 0, 2}, // 32
    {502, 0, 1, 99, 0, 2}, // 33
    {504, 0, 1, 99, 1, 2}, // 34
    {505, 0, 1, 99, 0, 2}, // 35
    {506, 0, 1, 99, 0, 2}, // 36
    {352, 1, 1, 5, 0, 1}, // 37
    {507, 0, 1, 99, 0, 2}, // 38
    {508, 0, 1, 99, 0, 2}, // 39
    {509, 0, 1, 99, 0, 2}, // 40
    {510, 0, 1, 99, 0, 2}, // 41
    {904, 0, 1, 75, 0, 2}, // 42
    {400, 0, 0, 5, 0, 1}, // 43
    {100, 1, 1, 5, 0, 2}, // 44
    {401, 0, 0, 5, 0, 2}, // 45
    {301, 1, 1, 99, 0, 1}, // 46
    {1802, 0, 1, 10, 0, 2}, // 47
    {353, 1, 0, 10, 0, 1}, // 48
    {655, 0, 1, 25, 0, 2}, // 49
    {1098, 0, 1, 99, 0, 2}, // 50
    {350, 1, 1, 5, 0, 1}, // 51
    {402, 1, 1, 10, 0, 1}, // 52
    {353, 1, 1, 5, 0, 1}, // 53
    {104, 0, 2, 99, 0, 2}, // 54
    {2100, 1, 0, 5, 0, 1}, // 55
    {602, 0, 1, 20, 0, 2}, // 56
    {652, 0, 1, 15, 0, 2}, // 57
    {513, 0, 0, 10, 0, 2}, // 58
    {657, 0, 1, 20, 0, 1}, // 59
    {800, 0, 1, 20, 0, 2}, // 60
    {801, 0, 1, 25, 0, 2}, // 61
    {1805, 0, 2, 99, 0, 2}, // 62
    {103, 0, 1, 10, 0, 2}, // 63
    {1806, 0, 1, 99, 0, 2}, // 64
    {901, 0, 0, 75, 0, 2}, // 65
    {906, 0, 1, 75, 0, 2}, // 66
    {907, 0, 1, 75, 0, 2}, // 67
    {208, 0, 1, 15, 0, 2}, // 68
    {2400, 0, 0, 30, 0, 1}, // 69
    {2401, 0, 0, 30, 0, 1}, // 70
    {355, 0, 0, 25, 0, 1}, // 71
    {204, 1, 1, 10, 0, 2}, // 72
    {206, 1, 1, 10, 0, 2}, // 73
    {1824, 0, 0, 10, 0, 2}, // 74
    {302, 0, 2, 15, 0, 2}, // 75
    {356, 0, 1, 99, 0, 2}, // 76
    {357, 0, 1, 99, 0, 2}, // 77
    {358, 0, 1, 99, 0, 2}, // 78
    {359, 0, 1, 99, 0, 2}, // 79
    {403, 0, 1, 15, 0, 2}, // 80
    {404, 0, 0, 5, 0, 1}, // 81
    {405, 0, 0, 5, 0, 2}, // 82
    {656, 0, 1, 25, 0, 2}, // 83
    {1007, 0, 0, 10, 0, 2}, // 84
    {2600, 0, 2, 15, 1, 2}, // 85
    {2600, 0, 1, 15, 1, 2}, // 86
    {740, 0, 1, 99, 0, 2}, // 87
    {702, 0, 2, 15, 0, 2}, // 88
    {700, 0, 1, 20, 0, 2}, // 89
    {703, 0, 0, 20, 0, 2}, // 90
    {704, 0, 2, 20, 0, 2}, // 91
    {705, 0, 2, 20, 0, 2}, // 92
    {820, 0, 2, 99, 0, 2}, // 93
    {818, 0, 2, 99, 0, 2}, // 94
    {714, 0, 2, 20, 0, 2}, // 95
    {819, 0, 2, 99, 0, 2}, // 96
    {730, 0, 0, 99, 0, 2}, // 97
    {1099, 0, 1, 99, 0, 2}, // 98
    {732, 0, 1, 99, 0, 2}, // 99
    {2600, 0, 1, 99, 0, 3}, // 100
    {1010, 0, 1, 99, 0, 2}, // 101
    {1011, 0, 1, 99, 0, 2}, // 102
    {209, 0, 1, 99, 0, 2}, // 103
    {406, 0, 0, 5, 0, 1}, // 104
    {407, 0, 0, 5, 0, 1}, // 105
    {911, 0, 1, 75, 0, 2}, // 106
    {912, 0, 1, 75, 0, 2}, // 107
    {10, 1, 1, 5, 0, 2}, // 108
    {2600, 2, 0, 25, 0, 3}, // 109
    {1809, 0, 2, 99, 0, 2}, // 110
    {1810, 0, 2, 99, 0, 2}, // 111
    {1811, 0, 2, 99, 0, 2}, // 112
    {1812, 0, 2, 99, 0, 2}, // 113
    {733, 0, 2, 99, 0, 2}, // 114
    {734, 0, 2, 99, 0, 2}, // 115
    {735, 0, 1, 99, 0, 2}, // 116
    {1012, 0, 2, 99, 0, 2}, // 117
    {1814, 0, 2, 99, 0, 2}, // 118
    {741, 0, 1, 20, 0, 2}, // 119
    {352, 1, 0, 5, 0, 1}, // 120
    {831, 0, 0, 15, 0, 2}, // 121
    {703, 0, 1, 20, 0, 2}, // 122
    {736, 0, 2, 99, 0, 2}, // 123
    {815, 0, 1, 20, 0, 2}, // 124
    {512, 0, 1, 99, 0, 2}, // 125
    {737, 0, 2, 99, 1, 2}, // 126
    {210, 0, 1, 99, 0, 1}, // 127
    {738, 0, 2, 99, 0, 2}, // 128
    {739, 0, 1, 99, 0, 2}, // 129
    {808, 0, 2, 99, 0, 2}, // 130
    {809, 0, 2, 99, 0, 2}, // 131
    {811, 0, 2, 99, 0, 2}, // 132
    {1013, 0, 1, 99, 0, 2}, // 133
    {1014, 0, 1, 99, 0, 2}, // 134
    {1015, 0, 1, 99, 0, 2}, // 135
    {1016, 0, 1, 99, 0, 2}, // 136
    {1017, 0, 1, 99, 0, 2}, // 137
    {1018, 0, 1, 99, 0, 2}, // 138
    {1019, 0, 1, 99, 0, 2}, // 139
    {1020, 0, 1, 99, 0, 2}, // 140
    {1021, 0, 1, 99, 0, 2}, // 141
    {1022, 0, 1, 99, 0, 2}, // 142
    {1023, 0, 1, 99, 0, 2}, // 143
    {1024, 0, 1, 99, 0, 2}, // 144
    {913, 0, 1, 25, 0, 2}, // 145
    {11, 0, 1, 99, 0, 2}, // 146
    {12, 0, 1, 99, 0, 2}, // 147
    {1025, 0, 1, 99, 0, 2}, // 148
    {913, 0, 2, 99, 0, 2}, // 149
    {914, 0, 2, 99, 0, 2}, // 150
    {850, 0, 1, 99, 0, 2}, // 151
    {851, 0, 1, 99, 0, 2}, // 152
    {852, 0, 1, 99, 0, 2}, // 153
    {853, 0, 1, 99, 0, 2}, // 154
    {854, 0, 1, 99, 0, 2}, // 155
    {855, 0, 1, 99, 0, 2}, // 156
    {856, 0, 1, 99, 0, 2}, // 157
    {857, 0, 1, 99, 0, 2}, // 158
    {858, 0, 1, 99, 0, 2}, // 159
    {859, 0, 1, 99, 0, 2}, // 160
    {860, 0, 1, 99, 0, 2}, // 161
    {861, 0, 1, 99, 0, 2}, // 162
    {862, 0, 1, 99, 0, 2}, // 163
    {916, 0, 2, 99, 0, 2}, // 164
    {917, 0, 2, 99, 0, 2}, // 165
    {1026, 0, 2, 99, 0, 2}, // 166
    {211, 0, 0, 5, 0, 1}, // 167
    {29, 0, 1, 25, 0, 2}, // 168
    {1030, 0, 1, 99, 0, 2}, // 169
    {1031, 0, 1, 99, 0, 2}, // 170
    {1032, 0, 1, 99, 0, 2}, // 171
    {1033, 0, 1, 99, 0, 2}, // 172
    {1034, 0, 1, 99, 0, 2}, // 173
    {1035, 0, 1, 99, 0, 2}, // 174
    {1036, 0, 1, 99, 0, 2}, // 175
    {1037, 0, 1, 99, 0, 2}, // 176
    {1816, 0, 1, 99, 0, 2}, // 177
    {1817, 0, 1, 99, 0, 2}, // 178
    {1818, 0, 1, 99, 0, 2}, // 179
    {1819, 0, 1, 99, 0, 2}, // 180
    {1820, 0, 1, 99, 0, 2}, // 181
    {1821, 0, 1, 99, 0, 2}, // 182
    {1822, 0, 1, 99, 0, 2}, // 183
    {1823, 0, 1, 99, 0, 2}, // 184
    {1038, 0, 1, 20, 0, 2}, // 185
    {1039, 0, 1, 99, 0, 2}, // 186
    {742, 0, 1, 99, 0, 2}, // 187
    {7000, 0, 2, 99, 0, 2}, // 188
    {7001, 0, 1, 99, 0, 2}, // 189
    {7002, 0, 1, 99, 0, 2}, // 190
    {7003, 0, 2, 99, 0, 2}, // 191
    {7004, 0, 1, 99, 0, 2}, // 192
    {1101, 0, 1, 99, 0, 2}, // 193
    {1102, 0, 1, 99, 0, 2}, // 194
    {1054, 0, 1, 99, 0, 2}, // 195
    {7008, 0, 2, 99, 0, 2}, // 196
    {7009, 0, 1, 99, 0, 2}, // 197
    {7010, 0, 1, 99, 0, 2}, // 198
    {7011, 0, 1, 99, 0, 2}, // 199
    {7107, 0, 1, 20, 0, 2}, // 200
    {7013, 0, 1, 99, 0, 2}, // 201
    {7014, 0, 2, 99, 0, 2}, // 202
    {7015, 0, 1, 99, 0, 2}, // 203
    {7016, 0, 1, 99, 0, 2}, // 204
    {7017, 0, 1, 99, 0, 2}, // 205
    {7018, 0, 2, 99, 0, 2}, // 206
    {7019, 0, 1, 99, 0, 2}, // 207
    {7020, 0, 1, 99, 0, 2}, // 208
    {1100, 0, 1, 99, 0, 2}, // 209
    {7021, 0, 1, 99, 0, 2}, // 210
    {1081, 0, 1, 99, 0, 2}, // 211
    {1041, 0, 1, 99, 0, 2}, // 212
    {1042, 0, 1, 99, 0, 2}, // 213
    {1043, 0, 1, 99, 0, 2}, // 214
    {1044, 0, 1, 99, 0, 2}, // 215
    {1045, 0, 1, 99, 0, 2}, // 216
    {1200, 0, 1, 99, 0, 2}, // 217
    {1047, 0, 1, 99, 0, 2}, // 218
    {743, 0, 1, 20, 0, 2}, // 219
    {1048, 0, 1, 20, 0, 2}, // 220
    {1049, 0, 1, 10, 0, 2}, // 221
    {1050, 0, 1, 10, 0, 2}, // 222
    {1051, 0, 1, 10, 0, 2}, // 223
    {1052, 0, 1, 20, 0, 2}, // 224
    {1053, 0, 1, 20, 0, 2}, // 225
    {1201, 0, 1, 20, 0, 2}, // 226
    {1202, 0, 1, 20, 0, 2}, // 227
    {1056, 0, 1, 20, 0, 2}, // 228
    {1203, 0, 1, 20, 0, 2}, // 229
    {1058, 0, 1, 20, 0, 2}, // 230
    {1059, 0, 1, 20, 0, 2}, // 231
    {212, 0, 1, 20, 0, 2}, // 232
    {1060, 0, 1, 20, 0, 2}, // 233
    {1204, 0, 1, 20, 0, 2}, // 234
    {1062, 0, 1, 20, 0, 2}, // 235
    {1063, 0, 1, 20, 0, 2}, // 236
    {1205, 0, 1, 20, 0, 2}, // 237
    {1065, 0, 1, 20, 0, 2}, // 238
    {1206, 0, 1, 20, 0, 2}, // 239
    {1067, 0, 1, 20, 0, 2}, // 240
    {1068, 0, 1, 20, 0, 2}, // 241
    {1069, 0, 1, 20, 0, 2}, // 242
    {1070, 0, 1, 20, 0, 2}, // 243
    {1071, 0, 1, 20, 0, 2}, // 244
    {1072, 0, 1, 20, 0, 2}, // 245
    {1073, 0, 1, 20, 0, 2}, // 246
    {1207, 0, 1, 20, 0, 2}, // 247
    {1075, 0, 1, 20, 0, 2}, // 248
    {1076, 0, 1, 20, 0, 2}, // 249
    {1077, 0, 1, 20, 0, 2}, // 250
    {1078, 0, 1, 20, 0, 2}, // 251
    {1079, 0, 1, 20, 0, 2}, // 252
    {1080, 0, 1, 20, 0, 2}, // 253
    {7022, 0, 1, 99, 0, 2}, // 254
    {7023, 0, 1, 99, 0, 2}, // 255
    {7024, 0, 1, 99, 0, 2}, // 256
    {1084, 0, 1, 20, 0, 2}, // 257
    {1085, 0, 1, 20, 0, 2}, // 258
    {1086, 0, 1, 20, 0, 2}, // 259
    {1087, 0, 1, 20, 0, 2}, // 260
    {1088, 0, 1, 20, 0, 2}, // 261
    {107, 0, 1, 20, 0, 2}, // 262
    {1090, 0, 1, 20, 0, 2}, // 263
    {1091, 0, 1, 20, 0, 2}, // 264
    {1092, 0, 1, 20, 0, 2}, // 265
    {1093, 0, 1, 20, 0, 2}, // 266
    {7100, 0, 1, 99, 0, 2}, // 267
    {7101, 0, 1, 99, 0, 2}, // 268
    {7102, 0, 1, 99, 0, 2}, // 269
    {7103, 0, 1, 99, 0, 2}, // 270
    {7104, 0, 1, 99, 0, 2}, // 271
    {7105, 0, 1, 99, 0, 2}, // 272
    {7106, 0, 1, 99, 0, 2}, // 273
    {1055, 0, 1, 99, 0, 2}, // 274
    {1082, 0, 1, 99, 0, 2}, // 275
    {1064, 0, 1, 99, 0, 2}, // 276
    {1040, 0, 1, 99, 0, 2}, // 277
    {1103, 0, 1, 99, 0, 2}, // 278
    {303, 0, 1, 99, 0, 2}, // 279
    {1046, 0, 1, 99, 0, 2}, // 280
    {7005, 0, 1, 99, 0, 2}, // 281
    {1057, 0, 1, 99, 0, 2}, // 282
    {1061, 0, 1, 99, 0, 2}, // 283
    {1074, 0, 1, 20, 0, 2}, // 284
    {7006, 0, 1, 99, 0, 2}, // 285
    {213, 0, 9006, 99, 0, 2}, // 286
    {214, 0, 9006, 99, 0, 2}, // 287
    {215, 0, 9006, 99, 0, 2}, // 288
    {216, 0, 9006, 99, 0, 2}, // 289
    {217, 0, 9006, 99, 0, 2}, // 290
    {218, 0, 9006, 99, 0, 2}, // 291
    {219, 0, 9006, 99, 0, 2}, // 292
    {7108, 0, 1, 99, 0, 2}, // 293
    {1094, 0, 1, 99, 0, 2}, // 294
    {1095, 0, 1, 99, 0, 2}, // 295
    {1104, 0, 1, 20, 0, 2}, // 296
    {1066, 0, 1, 20, 0, 2}, // 297
    {1083, 0, 1, 20, 0, 2}, // 298
    {1089, 0, 1, 99, 0, 2}, // 299
    {1096, 0, 1, 99, 0, 2}, // 300
    {1097, 0, 1, 99, 0, 2}, // 301
    {7012, 0, 1, 99, 0, 2}, // 302
    {7007, 0, 1, 99, 0, 2}, // 303
    {7025, 0, 1, 99, 0, 2}, // 304
    {7026, 0, 1, 99, 0, 2}, // 305
    {1208, 0, 1, 20, 0, 2}, // 306
    {1209, 0, 1, 20, 0, 2}, // 307
    {110, 1, 1, 5, 0, 2}, // 308
    {111, 1, 1, 5, 0, 2}, // 309
    {360, 0, 1, 10, 0, 2}, // 310
    {1815, 0, 1, 20, 0, 2}, // 311
    {1825, 0, 1, 20, 0, 2}, // 312
    {1826, 0, 1, 20, 0, 2}, // 313
    {1827, 0, 1, 20, 0, 2}, // 314
    {1828, 0, 1, 20, 0, 2}, // 315
    {1829, 0, 1, 20, 0, 2}, // 316
    {7027, 0, 1, 99, 0, 2}, // 317
    {1105, 0, 1, 10, 0, 2}, // 318
    {1106, 0, 1, 10, 0, 2}, // 319
    {1210, 0, 1, 20, 0, 2}, // 320
    {744, 0, 0, 15, 0, 2}, // 321
    {361, 0, 0, 10, 0, 2}, // 322
    {745, 0, 0, 15, 0, 2}, // 323
    {7028, 0, 1, 99, 0, 2}, // 324
    {1300, 0, 1, 99, 0, 2}, // 325
    {1301, 0, 1, 99, 0, 2}, // 326
    {1302, 0, 1, 99, 0, 2}, // 327
    {1303, 0, 1, 99, 0, 2}, // 328
    {1304, 0, 1, 99, 0, 2}, // 329
    {1305, 0, 1, 99, 0, 2}, // 330
    {1306, 0, 1, 99, 0, 2}, // 331
    {1307, 0, 1, 99, 0, 2}, // 332
    {1308, 0, 1, 20, 0, 2}, // 333
    {7029, 0, 1, 99, 0, 2}, // 334
    {7109, 0, 1, 20, 0, 2}, // 335
    {7110, 0, 1, 20, 0, 2}, // 336
    {1902, 1, 0, 20, 0, 1}, // 337
    {1309, 0, 1, 99, 0, 2}, // 338
    {1310, 0, 1, 99, 0, 2}, // 339
    {1311, 0, 1, 99, 0, 2}, // 340
    {7111, 0, 1, 99, 0, 2}, // 341
    {514, 0, 36, 20, 0, 2}, // 342
    {908, 0, 2, 20, 0, 2}, // 343
    {1211, 0, 1, 99, 0, 2}, // 344
    {1312, 0, 1, 10, 0, 2}, // 345
    {919, 0, 1, 25, 0, 2}, // 346
    {920, 0, 1, 99, 0, 2}, // 347
    {921, 0, 1, 99, 0, 2}, // 348
    {1313, 0, 1, 99, 0, 2}, // 349
    {1212, 0, 1, 20, 0, 2}, // 350
    {362, 0, 0, 25, 0, 1}, // 351
    {14, 0, 1, 99, 0, 2}, // 352
    {36, 0, 1, 99, 0, 2}, // 353
    {37, 0, 1, 99, 0, 2}, // 354
    {31, 0, 1, 99, 0, 2}, // 355
    {32, 0, 1, 99, 0, 2}, // 356
    {33, 0, 1, 99, 0, 2}, // 357
    {30, 0, 1, 99, 0, 2}, // 358
    {34, 0, 1, 99, 0, 2}, // 359
    {23, 0, 1, 99, 0, 2}, // 360
    {24, 0, 1, 99, 0, 2}, // 361
    {1830, 0, 1, 5, 0, 2}, // 362
    {1314, 0, 1, 99, 0, 2}, // 363
    {1315, 0, 1, 99, 0, 2}, // 364
    {1316, 0, 1, 99, 0, 2}, // 365
    {220, 0, 9006, 99, 0, 2}, // 366
    {659, 1, 1, 5, 0, 1}, // 367
    {1831, 0, 1, 99, 0, 2}, // 368
    {1834, 0, 1, 99, 0, 2}, // 369
    {515, 0, 1, 99, 0, 2}, // 370
    {1317, 0, 1, 99, 0, 2}, // 371
    {1318, 0, 1, 99, 0, 2}, // 372
    {1319, 0, 1, 99, 0, 2}, // 373
    {1320, 0, 1, 99, 0, 2}, // 374
    {1321, 0, 1, 99, 0, 2}, // 375
    {1322, 0, 1, 99, 0, 2}, // 376
    {1323, 0, 1, 99, 0, 2}, // 377
    {1324, 0, 1, 99, 0, 2}, // 378
    {1325, 0, 1, 99, 0, 2}, // 379
    {1326, 0, 1, 99, 0, 2}, // 380
    {1327, 0, 1, 99, 0, 2}, // 381
    {1328, 0, 1, 99, 0, 2}, // 382
    {1329, 0, 1, 99, 0, 2}, // 383
    {1330, 0, 1, 99, 0, 2}, // 384
    {1331, 0, 1, 99, 0, 2}, // 385
    {1332, 0, 1, 99, 0, 2}, // 386
    {1333, 0, 1, 99, 0, 2}, // 387
    {1334, 0, 1, 99, 0, 2}, // 388
    {1335, 0, 1, 99, 0, 2}, // 389
    {1336, 0, 1, 99, 0, 2}, // 390
    {1337, 0, 1, 99, 0, 2}, // 391
    {1338, 0, 1, 99, 0, 2}, // 392
    {1339, 0, 1, 99, 0, 2}, // 393
    {1831, 0, 1, 99, 0, 2}, // 394
    {1340, 0, 1, 99, 0, 2}, // 395
    {1341, 0, 1, 99, 0, 2}, // 396
    {1342, 0, 1, 99, 0, 2}, // 397
    {1343, 0, 1, 99, 0, 2}, // 398
    {1344, 0, 1, 99, 0, 2}, // 399
    {1345, 0, 1, 99, 0, 2}, // 400
    {1346, 0, 1, 99, 0, 2}, // 401
    {1347, 0, 1, 99, 0, 2}, // 402
    {1348, 0, 1, 99, 0, 2}, // 403
    {1349, 0, 1, 99, 0, 2}, // 404
    {1350, 0, 1, 99, 0, 2}, // 405
    {1351, 0, 1, 99, 0, 2}, // 406
    {1352, 0, 1, 99, 0, 2}, // 407
    {1353, 0, 1, 99, 0, 2}, // 408
    {1354, 0, 1, 99, 0, 2}, // 409
    {1355, 0, 1, 99, 0, 2}, // 410
    {2750, 1, 0, 10, 0, 1}, // 411
    {2751, 1, 0, 10, 0, 1}, // 412
    {2751, 1, 0, 10, 0, 1}, // 413
    {2753, 1, 0, 10, 0, 1}, // 414
    {2754, 0, 1, 99, 0, 2}, // 415
    {2755, 0, 1, 99, 0, 2}, // 416
    {2756, 0, 1, 99, 0, 2}, // 417
    {1832, 0, 1, 99, 0, 2}, // 418
    {1833, 0, 1, 99, 0, 3}, // 419
    {1356, 0, 1, 99, 0, 2}, // 420
    {1357, 0, 1, 99, 0, 2}, // 421
    {1358, 0, 1, 99, 0, 2}, // 422
    {7030, 0, 1, 99, 0, 2}, // 423
    {746, 0, 0, 99, 0, 3}, // 424
    {747, 0, 0, 99, 0, 3}, // 425
    {1359, 0, 0, 99, 0, 2}, // 426
    {1360, 0, 0, 99, 0, 2}, // 427
    {38, 0, 0, 99, 0, 2}, // 428
    {1361, 1, 1, 10, 0, 2}, // 429
    {1362, 0, 1, 99, 0, 2}, // 430
    {1363, 0, 1, 99, 0, 2}, // 431
    {1364, 0, 1, 99, 0, 2}, // 432
    {748, 0, 0, 99, 0, 3}, // 433
    {863, 0, 0, 99, 0, 3}, // 434
    {1835, 0, 2, 20, 0, 2}, // 435
    {1836, 0, 2, 20, 0, 2}, // 436
    {1837, 0, 2, 20, 0, 2}, // 437
    {749, 0, 1, 99, 0, 2}, // 438
    {750, 0, 1, 99, 0, 2}, // 439
    {7029, 0, 1, 99, 0, 2}, // 440
};

namespace {

// Formats a text with its arguments into at most 199 characters.
void format_text(char *out, const char *text, va_list arguments)
{
    va_list copy;
    va_copy(copy, arguments);
    std::vsnprintf(out, 200, text ? text : "", copy);
    va_end(copy);
}

const char *row_text(pifgc c, const ifzerm_row &row, char *buffer, size_t size)
{
    const char *text = ifgc_message_text(c, row.number, buffer, size, nullptr);
    return text ? text : "";
}

void ring_unless(pifgc c, uint32_t flags)
{
    if (!(c->ifgc_flg & IFGC_NO_BELL) && !(flags & IFZERM_NO_BELL)) ifz_ring_bell(c->common);
}

}  // namespace

const char *ifgc_message_text(pifgc c, uint32_t number, char *buffer, size_t size, size_t *length)
{
    return ic_msgfile_text(c->common, c->message_file, number, buffer, size, length);
}

int32_t ifz_open_message_file(pifgc c) { return ic_msgfile_open(c->common, "FMF", 4096, &c->message_file); }

void ifz_close_message_file(pifgc c)
{
    ic_msgfile_close(c->common, c->message_file);
    c->message_file = nullptr;
}

int32_t ifz_set_result(pifgc c, int32_t code)
{
    c->result = code;
    return code;
}

void ifzmsg_keep_text(pifgc c, const char *text, uint32_t kind)
{
    std::snprintf(c->last_message, sizeof c->last_message, "%.198s", text);
    if (kind == 2) std::snprintf(c->last_error, sizeof c->last_error, "%s", c->last_message);
}

int32_t ifzmsg_record(pifgc c, const char *text, int32_t result, va_list arguments, int32_t keep, uint32_t kind)
{
    if (result != 0) {
        if (c->current_run) c->current_run->top_status = result;
        c->result = result;
    }
    if ((!text || !*text) && !c->display[0]) return result;
    char formatted[200];
    format_text(formatted, text, arguments);
    if (keep) ifzmsg_keep_text(c, formatted, kind);
    std::snprintf(c->display, sizeof c->display, "%s", formatted);
    return result;
}

void ifzmsg_show_console(pifgc c, const char *text, int32_t, int32_t redraw)
{
    if (!text || !*text) return;
    itcn_clear_busy(c->common);
    ifzmsg_refresh_console(c);
    const size_t n = std::strlen(text);
    itcn_set_message_text(c->common, text, n < 255 ? n : 255, redraw);
}

void ifzmsg_show_text(pifgc c, const char *text, int32_t redraw) { ifzmsg_show_console(c, text, 0, redraw); }

void ifzmsg_refresh_console(pifgc c)
{
    int32_t mode = 0;
    if (itcn_insert_mode(c->common, &mode)) itcn_create_console(c->common);
}

const char *ifz_message_text(pifgc c, uint32_t number) { return ifgc_message_text(c, number, nullptr, 0, nullptr); }

int32_t ifzmsg_format_error(pifgc c, int32_t datatype, const char *mask)
{
    // The reason is the conversion services' own, its text in their message file. A value its
    // item's own mask refused has none of theirs: it is told against that mask, with the text
    // of the datatype's own error.
    const bool own = mask && *mask;
    int32_t number = c->common->last_failure;
    if (own && !number) number = ictd_type_error(datatype);
    const char *expected = own ? mask : ict_default_mask(c->common, datatype, ICT_MASK_IN_ERROR);
    char text[512];
    const char *format = number ? icgc_message_text(c->common, uint32_t(number), text, sizeof text, nullptr) : nullptr;
    char formatted[200];
    ics_bounded_sprintf(c->common, formatted, sizeof formatted, format ? format : "%s", expected ? expected : "");
    ifzmsg_issue(c, 86, formatted);
    return 2000;
}

int32_t ifzmsg_show(pifgc c, const char *text, uint32_t flags, int32_t result, va_list arguments, int32_t keep,
                    uint32_t kind)
{
    ifzmsg_record(c, text, result, arguments, keep, kind);
    if ((text && *text) || c->display[0]) {
        ifzmsg_show_console(c, c->display, (flags & IFZERM_RING) != 0, 1);
        ring_unless(c, flags);
    }
    return result;
}

int32_t ifzmsg_vissue(pifgc c, int32_t index, va_list arguments)
{
    // A form being loaded is not current yet: what its load reports (an item whose widget
    // cannot be made) is issued without a form's run state, as the rows below allow.
    ifxc *f = c->current_run;
    c->last_issued = index;
    if (index < 0 || index >= ifzner) {
        if (f) f->top_status = 2;
        c->result = 2;
        char text[256];
        const char *format = ifgc_message_text(c, 909, text, sizeof text, nullptr);
        std::snprintf(c->display, sizeof c->display, format ? format : "%d", index);
        ifzmsg_show_console(c, c->display, 0, 1);
        ifz_ring_bell(c->common);
        return 2;
    }
    const ifzerm_row &row = ifzerm[index];
    char text[512];
    row_text(c, row, text, sizeof text);
    const int32_t keep = row.kind == 1 || row.kind == 2;
    c->last_kind = int32_t(row.kind);
    if (f && f->message_level >= row.level) return ifzmsg_record(c, text, row.result, arguments, keep, row.kind);
    if (row.logmsg && f && !(f->message_flags & IFXC_NO_PENDING_FAILURE)) {
        char pending[512];
        const char *format = ifgc_message_text(c, uint32_t(f->failure_code), pending, sizeof pending, nullptr);
        if (format)
            std::snprintf(c->message_buffer, 1024, format, f->failure_argument);
        else
            c->message_buffer[0] = '\0';
        f->failure_argument[0] = '\0';
    }
    const struct {
        uint32_t kind, flag;
        int32_t trigger;
    } handlers[] = {{2, IFXC_ON_ERROR, 49}, {1, IFXC_ON_MESSAGE, 55}};
    for (const auto &h : handlers)
        if (f && row.kind == h.kind && !(f->message_flags & h.flag))
            if (void *trigger = ifzmac_find_trigger(c, h.trigger)) {
                ifzmsg_record(c, text, row.result, arguments, keep, row.kind);
                f->message_flags |= h.flag;
                ifzmac_run_trigger(c, trigger);
                f->message_flags &= ~h.flag;
                return row.result;
            }
    return ifzmsg_show(c, text, row.flags, row.result, arguments, keep, row.kind);
}

int32_t ifzmsg_issue(pifgc c, int32_t index, ...)
{
    va_list arguments;
    va_start(arguments, index);
    const int32_t result = ifzmsg_vissue(c, index, arguments);
    va_end(arguments);
    return result;
}

int32_t ifzmsg_show_plain(pifgc c, int32_t index, ...)
{
    if (index < 0 || index >= ifzner) return 0;
    const ifzerm_row &row = ifzerm[index];
    if (c->current_run && row.level <= c->current_run->message_level) return 0;
    char text[512], formatted[200];
    row_text(c, row, text, sizeof text);
    va_list arguments;
    va_start(arguments, index);
    format_text(formatted, text, arguments);
    va_end(arguments);
    ifzmsg_show_console(c, formatted, (row.flags & IFZERM_RING) != 0, 1);
    ring_unless(c, row.flags);
    return 0;
}

void *ifzmsg_calloc(pifgc c, size_t size) { return icgc_alloc(c->common, size); }

char *ifzmsg_strdup(pifgc c, const char *text)
{
    const size_t n = text ? std::strlen(text) : 0;
    auto *copy = static_cast<char *>(icgc_alloc(c->common, n + 1));
    if (copy && n) std::memcpy(copy, text, n);
    return copy;
}

char *ifzmsg_append(pifgc c, char *owned, const char *text)
{
    const size_t a = owned ? std::strlen(owned) : 0, b = std::strlen(text);
    auto *grown = static_cast<char *>(icgc_realloc_or_alloc(c->common, owned, a + b + 1));
    if (!grown) return nullptr;
    std::memcpy(grown + a, text, b + 1);
    return grown;
}

void *ifzmsg_replace_block(pifgc c, void **cell, size_t size)
{
    void *block = icgc_alloc(c->common, size);
    if (!block) return nullptr;
    icgc_free(c->common, *cell);
    *cell = block;
    return block;
}

char *ifzmsg_replace_string(pifgc c, char **cell, const char *text)
{
    char *copy = ifzmsg_strdup(c, text);
    if (!copy) return nullptr;
    icgc_free(c->common, *cell);
    *cell = copy;
    return copy;
}

void ifzmsg_free(pifgc c, void *block) { icgc_free(c->common, block); }

void ifzmsg_free_cell(pifgc c, void **cell)
{
    icgc_free(c->common, *cell);
    *cell = nullptr;
}

int32_t ifzmsg_note(pifgc, int32_t, char *, const char *) { return 0; }
