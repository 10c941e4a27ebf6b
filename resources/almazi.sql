-- The sample table: famous diamonds. CARATS is the cut weight where the stone was cut and
-- kept whole, else the rough weight; YEAR_1 the year found or first recorded; VALUE_USD a
-- sale price or published estimate; RECORDED a date when it was found, given or sold.
CREATE TABLE ALMAZI (
  ID INTEGER PRIMARY KEY,
  NAME VARCHAR(30) NOT NULL,
  CARATS FLOAT,
  YEAR_1 INTEGER,
  ORIGIN VARCHAR(40),
  COLOUR VARCHAR(20),
  VALUE_USD MONEY,
  RECORDED DATE,
  ON_DISPLAY BOOLEAN,
  NOTES MEMO
);

INSERT INTO ALMAZI VALUES (1, 'Koh-i-Noor', 105.6, 1628, 'Kollur mine, Golconda, India', 'Colourless', NULL, '1850-07-03', 1,
  'Presented to Queen Victoria in 1850 and recut in 1852 from 186 carats; set in the crown of Queen Elizabeth The Queen Mother, Tower of London.');
INSERT INTO ALMAZI VALUES (2, 'Hope', 45.52, 1666, 'Kollur mine, Golconda, India', 'Blue', 250000000, '1958-11-10', 1,
  'Bought by Tavernier as the Tavernier Blue; given by Harry Winston to the Smithsonian Institution, where it is shown.');
INSERT INTO ALMAZI VALUES (3, 'Regent', 140.64, 1698, 'Kollur mine, Golconda, India', 'Colourless', NULL, NULL, 1,
  'Bought by the Regent of France, Philippe d''Orleans, in 1717; shown in the Louvre.');
INSERT INTO ALMAZI VALUES (4, 'Orlov', 189.62, 1774, 'Golconda, India', 'Colourless', NULL, NULL, 1,
  'Given by Count Grigory Orlov to Catherine the Great; set in the Imperial Sceptre, Kremlin Diamond Fund.');
INSERT INTO ALMAZI VALUES (5, 'Sancy', 55.23, 1570, 'India', 'Pale yellow', NULL, NULL, 1,
  'Named after Nicolas de Harlay, seigneur de Sancy; in the Louvre since 1976.');
INSERT INTO ALMAZI VALUES (6, 'Idol''s Eye', 70.21, 1600, 'Kollur mine, Golconda, India', 'Light blue', NULL, NULL, 0,
  'A flattened pear shape; legend has it that it was the eye of a temple idol.');
INSERT INTO ALMAZI VALUES (7, 'Dresden Green', 41.0, 1722, 'India', 'Green', NULL, NULL, 1,
  'The largest natural green diamond; bought by Augustus III of Saxony in 1742, kept in the Green Vault, Dresden.');
INSERT INTO ALMAZI VALUES (8, 'Florentine', 137.27, 1657, 'India', 'Light yellow', NULL, NULL, 0,
  'Described by Tavernier in the Medici treasury in 1657; lost after the fall of the Austrian Empire in 1918.');
INSERT INTO ALMAZI VALUES (9, 'Great Mogul', 280.0, 1650, 'Kollur mine, Golconda, India', 'Colourless', NULL, NULL, 0,
  'Seen by Tavernier in 1665 in the treasury of Aurangzeb; its fate is unknown.');
INSERT INTO ALMAZI VALUES (10, 'Nassak', 43.38, 1500, 'Golconda, India', 'Colourless', NULL, NULL, 0,
  'Adorned a Shiva temple near Nashik; taken by the East India Company in 1818 and later recut by Harry Winston.');
INSERT INTO ALMAZI VALUES (11, 'Darya-ye Noor', 182.0, 1739, 'Golconda, India', 'Pale pink', NULL, NULL, 1,
  'Taken to Persia by Nader Shah in 1739; one of the largest pink diamonds, in the Iranian crown jewels, Tehran.');
INSERT INTO ALMAZI VALUES (12, 'Shah', 88.7, 1591, 'Golconda, India', 'Pale yellow', NULL, NULL, 1,
  'Engraved with the names of three of its owners; given to Tsar Nicholas I in 1829, Kremlin Diamond Fund.');
INSERT INTO ALMAZI VALUES (13, 'Agra', 28.15, 1526, 'India', 'Light pink', 6900000, NULL, 0,
  'Said to have been taken by Babur in 1526; sold at Christie''s London in 1990 and recut.');
INSERT INTO ALMAZI VALUES (14, 'Wittelsbach-Graff', 31.06, 1664, 'Golconda, India', 'Deep blue', 24300000, '2008-12-10', 0,
  'Dowry of the Infanta Margarita Teresa of Spain; bought by Laurence Graff at Christie''s London and recut.');
INSERT INTO ALMAZI VALUES (15, 'Archduke Joseph', 76.02, NULL, 'Kollur mine, Golconda, India', 'Colourless', 21500000, '2012-11-13', 0,
  'Named after Archduke Joseph August of Austria; sold at Christie''s Geneva.');
INSERT INTO ALMAZI VALUES (16, 'Eureka', 10.73, 1867, 'Hopetown, South Africa', 'Brownish yellow', NULL, NULL, 1,
  'The first diamond found in South Africa, picked up by a farmer''s son near the Orange River; 21.25 carats rough.');
INSERT INTO ALMAZI VALUES (17, 'Star of South Africa', 47.69, 1869, 'Orange River, South Africa', 'Colourless', NULL, NULL, 0,
  'Found by a shepherd, 83.5 carats rough; its find started the rush to the diamond fields. Also called the Dudley.');
INSERT INTO ALMAZI VALUES (18, 'Star of the South', 128.48, 1853, 'Bagagem, Minas Gerais, Brazil', 'Pinkish brown', NULL, NULL, 0,
  'Found by an enslaved woman, who was given her freedom; 261.88 carats rough; bought by Cartier in 2002.');
INSERT INTO ALMAZI VALUES (19, 'Tiffany Yellow', 128.54, 1878, 'Kimberley mine, South Africa', 'Fancy yellow', NULL, NULL, 1,
  'Bought by Charles Lewis Tiffany in 1879; worn by Audrey Hepburn in 1961; shown at the Fifth Avenue store in New York.');
INSERT INTO ALMAZI VALUES (20, 'De Beers', 234.65, 1888, 'De Beers mine, Kimberley, South Africa', 'Light yellow', NULL, NULL, 0,
  '428.5 carats rough; the centre of the Patiala Necklace made by Cartier in 1928.');
INSERT INTO ALMAZI VALUES (21, 'Excelsior', 995.2, 1893, 'Jagersfontein mine, South Africa', 'Blue-white', NULL, '1893-06-30', 0,
  'The largest diamond known until the Cullinan; cut into 21 stones.');
INSERT INTO ALMAZI VALUES (22, 'Jubilee', 245.35, 1895, 'Jagersfontein mine, South Africa', 'Colourless', NULL, NULL, 0,
  'Renamed for Queen Victoria''s Diamond Jubilee in 1897; 650.8 carats rough.');
INSERT INTO ALMAZI VALUES (23, 'Red Cross', 205.07, 1901, 'Kimberley mine, South Africa', 'Canary yellow', NULL, NULL, 0,
  'Given by the Diamond Syndicate to be auctioned for the Red Cross at Christie''s London in 1918.');
INSERT INTO ALMAZI VALUES (24, 'Cullinan', 3106.75, 1905, 'Premier mine, Cullinan, South Africa', 'Colourless', NULL, '1905-01-26', 0,
  'The largest gem-quality rough diamond ever found; cut into nine major stones and 96 small ones.');
INSERT INTO ALMAZI VALUES (25, 'Great Star of Africa', 530.2, 1905, 'Premier mine, Cullinan, South Africa', 'Colourless', NULL, NULL, 1,
  'Cullinan I, cut in 1908 by Asscher of Amsterdam; set in the Sovereign''s Sceptre with Cross.');
INSERT INTO ALMAZI VALUES (26, 'Second Star of Africa', 317.4, 1905, 'Premier mine, Cullinan, South Africa', 'Colourless', NULL, NULL, 1,
  'Cullinan II, set in the front of the Imperial State Crown.');
INSERT INTO ALMAZI VALUES (27, 'Jonker', 726.0, 1934, 'Elandsfontein, South Africa', 'Colourless', NULL, '1934-01-17', 0,
  'Found by Jacobus Jonker; cut by Lazare Kaplan, the largest stone being the 125.35-carat Jonker I.');
INSERT INTO ALMAZI VALUES (28, 'Woyie River', 770.0, 1945, 'Woyie River, Sierra Leone', 'Colourless', NULL, NULL, 0,
  'One of the largest alluvial diamonds ever found; the largest stone cut from it is the 31.35-carat Victory.');
INSERT INTO ALMAZI VALUES (29, 'Taylor-Burton', 69.42, 1966, 'Premier mine, Cullinan, South Africa', 'Colourless', 1100000, '1969-10-23', 0,
  'Bought by Cartier at auction and sold the next day to Richard Burton for Elizabeth Taylor.');
INSERT INTO ALMAZI VALUES (30, 'Star of Sierra Leone', 968.9, 1972, 'Koidu, Sierra Leone', 'Colourless', NULL, '1972-02-14', 0,
  'Found on Valentine''s Day; cut into seventeen stones by Harry Winston.');
INSERT INTO ALMAZI VALUES (31, 'Incomparable', 407.48, 1984, 'Mbuji-Mayi, DR Congo', 'Brownish yellow', 15000000, NULL, 0,
  'Found by a girl in mine rubble, 890 carats rough; offered on eBay in 2002 for 15 million dollars.');
INSERT INTO ALMAZI VALUES (32, 'Golden Jubilee', 545.67, 1985, 'Premier mine, Cullinan, South Africa', 'Yellow-brown', 12000000, NULL, 1,
  'The largest cut and faceted diamond; given to King Bhumibol of Thailand for the 50th year of his reign in 1997.');
INSERT INTO ALMAZI VALUES (33, 'Centenary', 273.85, 1986, 'Premier mine, Cullinan, South Africa', 'Colourless', 100000000, NULL, 0,
  'Named for the centenary of De Beers in 1988; 599 carats rough, D colour and flawless.');
INSERT INTO ALMAZI VALUES (34, 'Millennium Star', 203.04, 1990, 'Mbuji-Mayi, DR Congo', 'Colourless', NULL, NULL, 0,
  'Cut from 777 carats rough; the target of a foiled raid on the Millennium Dome in 2000.');
INSERT INTO ALMAZI VALUES (35, 'Moussaieff Red', 5.11, 1990, 'Abaetezinho river, Brazil', 'Red', NULL, NULL, 0,
  'The largest known fancy red diamond, found by a farmer; formerly called the Red Shield.');
INSERT INTO ALMAZI VALUES (36, 'Pink Star', 59.6, 1999, 'South Africa', 'Vivid pink', 71200000, '2017-04-04', 0,
  'Mined by De Beers; sold at Sotheby''s Hong Kong to Chow Tai Fook and renamed the CTF Pink Star.');
INSERT INTO ALMAZI VALUES (37, 'Lesotho Promise', 603.0, 2006, 'Letseng mine, Lesotho', 'Colourless', 12400000, NULL, 0,
  'Rough diamond bought by Graff; cut into 26 stones set in one necklace.');
INSERT INTO ALMAZI VALUES (38, 'Graff Pink', 24.78, NULL, NULL, 'Intense pink', 46000000, '2010-11-16', 0,
  'Sold at Sotheby''s Geneva to Laurence Graff, then the highest price paid for a jewel at auction.');
INSERT INTO ALMAZI VALUES (39, 'Oppenheimer Blue', 14.62, NULL, 'South Africa', 'Vivid blue', 57500000, '2016-05-18', 0,
  'Once owned by Sir Philip Oppenheimer of De Beers; sold at Christie''s Geneva.');
INSERT INTO ALMAZI VALUES (40, 'Blue Moon of Josephine', 12.03, 2014, 'Cullinan mine, South Africa', 'Vivid blue', 48400000, '2015-11-11', 0,
  'Cut from a 29.6-carat rough; sold at Sotheby''s Geneva and renamed by its buyer for his daughter.');
INSERT INTO ALMAZI VALUES (41, 'Lesedi La Rona', 1109.0, 2015, 'Karowe mine, Botswana', 'Colourless', 53000000, '2015-11-16', 0,
  'Its name means "our light" in Tswana; sold to Graff in 2017.');
INSERT INTO ALMAZI VALUES (42, 'Constellation', 813.0, 2015, 'Karowe mine, Botswana', 'Colourless', 63100000, NULL, 0,
  'Sold in 2016 for 63.1 million dollars, then a record for a rough diamond.');
INSERT INTO ALMAZI VALUES (43, 'Sewelo', 1758.0, 2019, 'Karowe mine, Botswana', 'Dark, coated', NULL, NULL, 0,
  'The largest diamond found in Botswana; its name means "rare find"; bought by Louis Vuitton.');
INSERT INTO ALMAZI VALUES (44, 'Lulo Rose', 170.0, 2022, 'Lulo mine, Angola', 'Pink', NULL, NULL, 0,
  'One of the largest pink diamonds found in three hundred years.');
