<LanguageDef>
  <Language>
    <Value>2052</Value>
    <Name>Chinese (Mandarin)</Name>
    <EnglishName>Chinese</EnglishName>
    <XMLLang>zh-CN;zh;cmn</XMLLang>
  </Language>
  <Language>
    <Value>1033</Value>
    <Name>English (United States)</Name>
    <EnglishName>English</EnglishName>
    <XMLLang>en-US;en</XMLLang>
  </Language>
  <Language>
    <Value>2057</Value>
    <Name>English (United Kingdom)</Name>
    <EnglishName>British English</EnglishName>
    <XMLLang>en-GB</XMLLang>
  </Language>
  <Language>
    <Value>3076</Value>
    <Name>Cantonese (Hong Kong)</Name>
    <EnglishName>Cantonese</EnglishName>
    <XMLLang>zh-HK;yue</XMLLang>
  </Language>
  <Language>
    <Value>1042</Value>
    <Name>Korean</Name>
    <EnglishName>Korean</EnglishName>
    <XMLLang>ko-KR;ko</XMLLang>
  </Language>
  <Language>
    <Value>1041</Value>
    <Name>Japanese</Name>
    <EnglishName>Japanese</EnglishName>
    <XMLLang>ja-JP;ja</XMLLang>
  </Language>
</LanguageDef>
